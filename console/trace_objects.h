// Trace's tracker, added to each of the lesson's classes in a traced build.
//
// The lesson site's Trace (web/site/trace-build.js) includes this header
// before each file of a traced build (-include) and gives each of the
// lesson's classes a member of type console::trace::object<N>, N the class's
// number: an empty object that takes no room ([[no_unique_address]]). Its
// constructors and destructor tell the page (the imports console.object_made
// and console.object_destroyed) each object made, copied, moved and
// destroyed, with the tracker's own address; the page reads the call stack
// at that moment to say which constructor or destructor ran, and where.
//
// Where an object lives is told by its address: in the traced build the
// stack comes first in memory (--stack-first), then the program's data
// (__global_base on), then the heap (__heap_base on).
//
// The header includes nothing: it comes before the learner's own includes,
// and must not make a name visible that the learner's code did not include.
// A native build never includes it, except the test that holds it
// (tests/trace_objects_test.cpp), which defines the imports itself.
#ifndef CONSOLE_TRACE_OBJECTS_H
#define CONSOLE_TRACE_OBJECTS_H

// The names below are the implementation's own (reserved for it), so that no
// name of the learner's can clash with them.
// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" {
#ifdef __wasm__
__attribute__((import_module("console"), import_name("object_made")))
#endif
void __console_object_made(int kind, int which, void* object, const void* source, int place);
#ifdef __wasm__
__attribute__((import_module("console"), import_name("object_destroyed")))
#endif
void __console_object_destroyed(int which, void* object, int place);
// Placed by the linker: where the program's data begins, and the heap.
extern unsigned char __global_base;
extern unsigned char __heap_base;
}
// NOLINTEND(bugprone-reserved-identifier)

namespace console::trace {

// What the page is told an object is: made by its default (or any other
// non-copying) constructor, a copy, a move.
enum kind : int { made = 0, copied = 1, moved = 2 };

// Where an object is: on the stack (0), in the program's data (1), on the
// heap (2).
inline int place(const void* object) {
  const auto at = reinterpret_cast<__UINTPTR_TYPE__>(object);
  if (at >= reinterpret_cast<__UINTPTR_TYPE__>(&__heap_base)) {
    return 2;
  }
  return at < reinterpret_cast<__UINTPTR_TYPE__>(&__global_base) ? 0 : 1;
}

// constexpr, so that a constexpr constructor of the lesson's still is one
// (the page is told only at run time).
template <int Which>
struct object {
  constexpr object() noexcept {
    if (!__builtin_is_constant_evaluated()) {
      __console_object_made(made, Which, this, nullptr, place(this));
    }
  }
  constexpr object(const object& source) noexcept {
    if (!__builtin_is_constant_evaluated()) {
      __console_object_made(copied, Which, this, &source, place(this));
    }
  }
  // A volatile source (a constructor taking a volatile reference): said as
  // a copy.
  constexpr object(const volatile object& source) noexcept {
    if (!__builtin_is_constant_evaluated()) {
      __console_object_made(copied, Which, this, const_cast<const object*>(&source), place(this));
    }
  }
  constexpr object(object&& source) noexcept {
    if (!__builtin_is_constant_evaluated()) {
      __console_object_made(moved, Which, this, &source, place(this));
    }
  }
  // An assignment makes no object: the tracker stays whose it is. Defaulted,
  // so that a lesson's class is as trivially assignable here as in its own
  // build.
  object& operator=(const object&) noexcept = default;
  object& operator=(object&&) noexcept = default;
  ~object() { __console_object_destroyed(Which, this, place(this)); }
};

// A return that leaves a block of objects that its end leaves too: the
// compiler calls their destructors from the block's closing brace either
// way. The traced build puts one of these before such a return, in braces
// of its own; it is destroyed once the return's value is made, before the
// block's objects, and tells the page (as the class -1) that what its
// function destroys next is destroyed as it returns.
struct returning {
  returning() noexcept = default;
  returning(const returning&) = delete;
  returning& operator=(const returning&) = delete;
  ~returning() { __console_object_destroyed(-1, this, 0); }
};

}  // namespace console::trace

#endif  // CONSOLE_TRACE_OBJECTS_H
