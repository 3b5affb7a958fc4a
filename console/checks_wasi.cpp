// The checks of a program in a browser page (WebAssembly, WASI): a fault that
// a console would show, or that a careful native build would catch, stops the
// program there, and the page says what it was and where.
//
// - new and delete of our own: each block carries a header and a guard word
//   after it; delete checks them, so a second delete of a pointer, a delete
//   of a pointer new did not return, delete against delete[] and a write past
//   a block's end are caught at that delete. A deleted block is filled with
//   a poison byte and kept aside a while before its memory is used again: a
//   write to it is caught when it leaves, or when the program ends, and a
//   pointer read from it (0xDEDEDEDE) lies beyond all memory, so using one
//   stops the program at once.
// - the handlers of Clang's checks for null pointers, array indexes and
//   division by zero (-fsanitize=null,array-bounds,integer-divide-by-zero),
//   which are given the file and line of the check.
// - the handlers of Clang's checks of signed arithmetic that overflows, a
//   shift too wide or negative, a floating-point value converted to an
//   integer that cannot hold it, and the end of a function that should have
//   returned a value (-fsanitize=signed-integer-overflow,shift,
//   float-cast-overflow,return), said with the operands and type as UBSan
//   says them.
// - libc++'s checks of its hardened mode (an index past a container's end,
//   the front of an empty one), and its abort for an exception thrown where
//   this C++ has none: named as a console's std::terminate names it, with
//   the type and what().
//
// - abort() as a console's: the page says it with the exit status 134.
//
// A native build has none of this: there, the compiler's and the C++
// library's own behaviour apply.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>

// Provided by the page: stops the program, saying what went wrong, and where
// when `file` is not null (else the page finds the line from the call
// stack, where it can).
extern "C" __attribute__((import_module("console"), import_name("fault"))) [[noreturn]] void
console_fault(const char* what, const char* file, unsigned line);

// Provided by the page: ends the program as abort() ends a console's, whose
// exit status is then 134 (SIGABRT); the page finds the line from the call
// stack, where it can.
extern "C" __attribute__((import_module("console"), import_name("abort"))) [[noreturn]] void
console_abort();

namespace {

[[noreturn]] void fault(const char* what, const char* file = nullptr, unsigned line = 0) {
  std::cout.flush();
  std::fflush(stdout);
  console_fault(what, file, line);
}

// ---- new and delete ------------------------------------------------------------

enum : std::uint32_t {
  kObject = 0x6F626A21,  // a live block from new
  kArray = 0x61727221,   // a live block from new[]
  kFreed = 0x66726521,   // a block deleted, kept aside
  kGuard = 0x67756172,   // the word after each block
};

constexpr unsigned char kPoison = 0xDE;
constexpr std::uintptr_t kPoisonPointer = 0xDEDEDEDE;

// Before each block, 16 bytes (the alignment new gives), so that the block
// keeps malloc's alignment.
struct Header {
  std::uint32_t state;
  std::uint32_t size;
  void* base;  // what malloc returned
  std::uint32_t check;
};
static_assert(sizeof(Header) == 16, "the header keeps the block's alignment");

std::uint32_t check_of(const Header& header) {
  return header.state ^ header.size ^
         static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(header.base)) ^ 0x5A5A5A5A;
}

Header* header_of(void* block) { return static_cast<Header*>(block) - 1; }

// The most memory the page gives a program (the linker's --max-memory, in
// web/site/toolchain.js), and the size of a page of WebAssembly's memory.
constexpr std::size_t kMemoryLimit = std::size_t{3} << 30;
constexpr std::size_t kPageSize = 65536;

char message[512];

std::size_t megabytes(std::size_t bytes) { return (bytes + (std::size_t{1} << 20) - 1) >> 20; }

// A new that finds no memory: how much it asked for, and what the page
// allows, or what this browser gave it when that was less.
// The memory the page keeps in the program's for its own use (the places of
// the learner's calls, in an engine whose call stacks give none), which is
// none of what the program had.
extern "C" __attribute__((import_module("console"), import_name("page_bytes"))) std::size_t
console_page_bytes();

[[noreturn]] void out_of_memory(std::size_t size) {
  const std::size_t had = __builtin_wasm_memory_size(0) * kPageSize - console_page_bytes();
  if (size > kMemoryLimit - had) {
    std::snprintf(message, sizeof message,
                  "out of memory: this program asked new for %zu MB, and the page allows a "
                  "program %zu MB in all (it had %zu MB)",
                  megabytes(size), megabytes(kMemoryLimit), megabytes(had));
  } else {
    std::snprintf(message, sizeof message,
                  "out of memory: this program asked new for %zu MB, and this browser gave the "
                  "page no more than the %zu MB the program had (the page allows %zu MB)",
                  megabytes(size), megabytes(had), megabytes(kMemoryLimit));
  }
  fault(message);
}

// ---- what memory the program has not written holds ---------------------------
// The page runs a program a second time with other bytes in the memory it
// has not written yet, and output that changes was made from a value read
// before the program set it. console.fill gives that byte, and fills the
// stack below where it is called with it (the stack is first in memory,
// and grows down); each block new returns starts as it too. Called from
// the last start-up code before main (the console layer is linked after the
// lesson's code), so that main's frame does not find what the static
// objects' constructors left there, and at the first new.
extern "C" __attribute__((import_module("console"), import_name("fill"))) unsigned console_fill();

unsigned char fill_byte() {
  static const auto byte = static_cast<unsigned char>(console_fill());
  return byte;
}

__attribute__((constructor)) void fill_before_main() { console_fill(); }

// At most the first 16 MB of a block are filled: a program that asks for a
// gigabyte and uses a little of it commits no more than a console's would.
// A fill of zero is left to the memory itself (the first run's: fresh
// memory is zero, and what a delete left stays as it was).
constexpr std::size_t kFilledAtMost = std::size_t{16} << 20;

void fill_block(unsigned char* block, std::size_t size) {
  const unsigned char byte = fill_byte();
  if (byte != 0) {
    std::memset(block, byte, size < kFilledAtMost ? size : kFilledAtMost);
  }
}

void* allocate(std::size_t size, std::size_t alignment, std::uint32_t kind) {
  if (alignment < sizeof(Header)) {
    alignment = sizeof(Header);
  }
  const std::size_t total = size + alignment + sizeof(Header) + sizeof(std::uint32_t);
  void* base = nullptr;
  for (;;) {
    base = total > size ? std::malloc(total) : nullptr;  // NOLINT(cppcoreguidelines-no-malloc)
    if (base != nullptr) {
      break;
    }
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) {
      out_of_memory(size);
    }
    handler();
  }
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(base) + sizeof(Header);
  auto* block = reinterpret_cast<unsigned char*>((start + alignment - 1) / alignment * alignment);
  Header* header = header_of(block);
  header->state = kind;
  header->size = static_cast<std::uint32_t>(size);
  header->base = base;
  header->check = check_of(*header);
  const std::uint32_t guard = kGuard;
  std::memcpy(block + size, &guard, sizeof guard);
  fill_block(block, size);
  return block;
}

bool poisoned(const unsigned char* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] != kPoison) {
      return false;
    }
  }
  return true;
}

// The blocks deleted last, oldest first, kept from malloc until more than
// kKeptBlocks or kKeptBytes are deleted after them.
constexpr std::size_t kKeptBlocks = 256;
constexpr std::size_t kKeptBytes = std::size_t{4} << 20;
Header* kept[kKeptBlocks];
std::size_t kept_first = 0;
std::size_t kept_count = 0;
std::size_t kept_bytes = 0;

void check_unchanged(Header* header, const char* found) {
  if (!poisoned(reinterpret_cast<unsigned char*>(header + 1), header->size)) {
    fault(found);
  }
}

void release_oldest() {
  Header* header = kept[kept_first];
  kept_first = (kept_first + 1) % kKeptBlocks;
  --kept_count;
  kept_bytes -= header->size;
  check_unchanged(header, "a write to memory after its delete (found at a later new or delete)");
  header->state = 0;
  std::free(header->base);  // NOLINT(cppcoreguidelines-no-malloc)
}

void keep(Header* header) {
  while (kept_count > 0 && (kept_count == kKeptBlocks || kept_bytes + header->size > kKeptBytes)) {
    release_oldest();
  }
  if (header->size > kKeptBytes) {
    header->state = 0;
    std::free(header->base);  // NOLINT(cppcoreguidelines-no-malloc)
    return;
  }
  kept[(kept_first + kept_count) % kKeptBlocks] = header;
  ++kept_count;
  kept_bytes += header->size;
}

// At the program's end, the blocks still kept aside.
void check_kept() {
  for (std::size_t i = 0; i < kept_count; ++i) {
    check_unchanged(kept[(kept_first + i) % kKeptBlocks],
                    "a write to memory after its delete (found as the program ended)");
  }
}

// Registered before any other start-up code, so that it runs after all the
// rest at the end (static objects' destructors).
__attribute__((constructor(101))) void check_at_exit() { std::atexit(check_kept); }

constexpr std::size_t kAnySize = ~std::size_t{0};

void deallocate(void* block, std::uint32_t kind, std::size_t size = kAnySize) {
  if (block == nullptr) {
    return;
  }
  const auto address = reinterpret_cast<std::uintptr_t>(block);
  if (address == kPoisonPointer) {
    fault(
        "delete of a pointer read from memory already deleted (was the object that held it deleted "
        "twice?)");
  }
  const std::uintptr_t memory_end = __builtin_wasm_memory_size(0) * 65536;
  if (address % sizeof(Header) != 0 || address < sizeof(Header) || address > memory_end) {
    fault("delete of a pointer that new did not return");
  }
  Header* header = header_of(block);
  if (header->state == kFreed && header->check == check_of(*header)) {
    fault("delete of a pointer already deleted");
  }
  if ((header->state != kObject && header->state != kArray) || header->check != check_of(*header)) {
    fault("delete of a pointer that new did not return");
  }
  if (header->state != kind) {
    fault(kind == kObject ? "delete of memory from new[] (it needs delete[])"
                          : "delete[] of memory from new (it needs delete, without [])");
  }
  if (size != kAnySize && size != header->size) {
    std::snprintf(message, sizeof message,
                  "delete of an object of %u bytes through a pointer to a type of %zu bytes (a "
                  "base class whose destructor is not virtual?)",
                  static_cast<unsigned>(header->size), size);
    fault(message);
  }
  std::uint32_t guard = 0;
  std::memcpy(&guard, static_cast<unsigned char*>(block) + header->size, sizeof guard);
  if (guard != kGuard) {
    fault("a write past the end of memory from new, found at its delete");
  }
  header->state = kFreed;
  header->check = check_of(*header);
  std::memset(block, kPoison, header->size);
  keep(header);
}

// ---- Clang's checks ---------------------------------------------------------------

// What Clang gives each check's handler: where it is, and the types.
struct SourceLocation {
  const char* file;
  std::uint32_t line;
  std::uint32_t column;
};

struct TypeDescriptor {
  std::uint16_t kind;  // 0: an integer
  std::uint16_t info;  // an integer's log2 of its width, shifted left once, | 1 if signed
  char name[1];        // quoted: 'int[3]'
};

struct TypeMismatchData {
  SourceLocation location;
  const TypeDescriptor* type;
  unsigned char log_alignment;
  unsigned char check_kind;
};

struct OutOfBoundsData {
  SourceLocation location;
  const TypeDescriptor* array_type;
  const TypeDescriptor* index_type;
};

struct OverflowData {
  SourceLocation location;
  const TypeDescriptor* type;
};

struct ShiftOutOfBoundsData {
  SourceLocation location;
  const TypeDescriptor* left_type;
  const TypeDescriptor* right_type;
};

struct FloatCastOverflowData {
  SourceLocation location;
  const TypeDescriptor* from_type;
  const TypeDescriptor* to_type;
};

struct UnreachableData {
  SourceLocation location;
};

// An integer value as Clang passes it: in the handle, or pointed to by it
// when wider than a pointer.
long long integer_value(const TypeDescriptor& type, std::uintptr_t handle) {
  const unsigned width = 1U << (type.info >> 1U);
  const bool is_signed = (type.info & 1U) != 0;
  if (width > 8 * sizeof handle) {
    long long value = 0;
    std::memcpy(&value, reinterpret_cast<const void*>(handle), sizeof value);
    return value;
  }
  if (is_signed && width < 64) {
    const std::uint64_t sign = std::uint64_t{1} << (width - 1);
    return static_cast<long long>((static_cast<std::uint64_t>(handle) ^ sign) - sign);
  }
  return static_cast<long long>(handle);
}

bool signed_type(const TypeDescriptor& type) { return (type.info & 1U) != 0; }

unsigned width_of(const TypeDescriptor& type) { return 1U << (type.info >> 1U); }

// An integer as UBSan writes it: signed or not, as its type is.
const char* integer_text(char (&text)[32], const TypeDescriptor& type, std::uintptr_t handle) {
  const long long value = integer_value(type, handle);
  if (signed_type(type)) {
    std::snprintf(text, sizeof text, "%lld", value);
  } else {
    std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(value));
  }
  return text;
}

// A floating-point value as Clang passes it: a float in the handle, wider
// ones pointed to by it.
long double float_value(const TypeDescriptor& type, std::uintptr_t handle) {
  switch (type.info) {
    case 32: {
      float value = 0;
      const auto bits = static_cast<std::uint32_t>(handle);
      std::memcpy(&value, &bits, sizeof value);
      return value;
    }
    case 64: {
      double value = 0;
      std::memcpy(&value, reinterpret_cast<const void*>(handle), sizeof value);
      return value;
    }
    default: {
      long double value = 0;
      std::memcpy(&value, reinterpret_cast<const void*>(handle), sizeof value);
      return value;
    }
  }
}

[[noreturn]] void overflow(const OverflowData& data, std::uintptr_t left, std::uintptr_t right,
                           char operation) {
  char left_text[32];
  char right_text[32];
  std::snprintf(message, sizeof message,
                "signed integer overflow: %s %c %s cannot be represented in type %s",
                integer_text(left_text, *data.type, left), operation,
                integer_text(right_text, *data.type, right), data.type->name);
  fault(message, data.location.file, data.location.line);
}

}  // namespace

extern "C" {

[[noreturn]] void __ubsan_handle_type_mismatch_v1_abort(TypeMismatchData* data,
                                                        std::uintptr_t pointer) {
  const char* what = "a misaligned pointer used";
  if (pointer == 0) {
    switch (data->check_kind) {
      case 0:
        what = "a read through a null pointer";
        break;
      case 1:
        what = "a write through a null pointer";
        break;
      case 2:
        what = "a reference bound to a null pointer";
        break;
      case 3:
        what = "a member reached through a null pointer";
        break;
      case 4:
        what = "a member function called through a null pointer";
        break;
      default:
        what = "a null pointer used as an object";
        break;
    }
  }
  fault(what, data->location.file, data->location.line);
}

[[noreturn]] void __ubsan_handle_out_of_bounds_abort(OutOfBoundsData* data, std::uintptr_t index) {
  std::snprintf(message, sizeof message, "index %lld is out of the bounds of an array %s",
                integer_value(*data->index_type, index), data->array_type->name);
  fault(message, data->location.file, data->location.line);
}

[[noreturn]] void __ubsan_handle_divrem_overflow_abort(OverflowData* data, std::uintptr_t left,
                                                       std::uintptr_t right) {
  if (integer_value(*data->type, right) == 0) {
    fault("division by zero", data->location.file, data->location.line);
  }
  char left_text[32];
  std::snprintf(message, sizeof message, "division of %s by -1 cannot be represented in type %s",
                integer_text(left_text, *data->type, left), data->type->name);
  fault(message, data->location.file, data->location.line);
}

// Signed arithmetic that overflows is undefined in C++ (unsigned arithmetic
// wraps, and is not checked): the program stops there, with the operands,
// in UBSan's words.
[[noreturn]] void __ubsan_handle_add_overflow_abort(OverflowData* data, std::uintptr_t left,
                                                    std::uintptr_t right) {
  overflow(*data, left, right, '+');
}

[[noreturn]] void __ubsan_handle_sub_overflow_abort(OverflowData* data, std::uintptr_t left,
                                                    std::uintptr_t right) {
  overflow(*data, left, right, '-');
}

[[noreturn]] void __ubsan_handle_mul_overflow_abort(OverflowData* data, std::uintptr_t left,
                                                    std::uintptr_t right) {
  overflow(*data, left, right, '*');
}

[[noreturn]] void __ubsan_handle_negate_overflow_abort(OverflowData* data, std::uintptr_t value) {
  char text[32];
  std::snprintf(message, sizeof message,
                "negation of %s cannot be represented in type %s; cast to an unsigned type to "
                "negate this value to itself",
                integer_text(text, *data->type, value), data->type->name);
  fault(message, data->location.file, data->location.line);
}

[[noreturn]] void __ubsan_handle_shift_out_of_bounds_abort(ShiftOutOfBoundsData* data,
                                                           std::uintptr_t left,
                                                           std::uintptr_t right) {
  char left_text[32];
  char right_text[32];
  integer_text(left_text, *data->left_type, left);
  integer_text(right_text, *data->right_type, right);
  const long long exponent = integer_value(*data->right_type, right);
  if (signed_type(*data->right_type) && exponent < 0) {
    std::snprintf(message, sizeof message, "shift exponent %s is negative", right_text);
  } else if (static_cast<unsigned long long>(exponent) >= width_of(*data->left_type)) {
    std::snprintf(message, sizeof message, "shift exponent %s is too large for %u-bit type %s",
                  right_text, width_of(*data->left_type), data->left_type->name);
  } else if (signed_type(*data->left_type) && integer_value(*data->left_type, left) < 0) {
    std::snprintf(message, sizeof message, "left shift of negative value %s", left_text);
  } else {
    std::snprintf(message, sizeof message,
                  "left shift of %s by %s places cannot be represented in type %s", left_text,
                  right_text, data->left_type->name);
  }
  fault(message, data->location.file, data->location.line);
}

[[noreturn]] void __ubsan_handle_float_cast_overflow_abort(FloatCastOverflowData* data,
                                                           std::uintptr_t from) {
  std::snprintf(message, sizeof message,
                "%Lg is outside the range of representable values of type %s",
                float_value(*data->from_type, from), data->to_type->name);
  fault(message, data->location.file, data->location.line);
}

[[noreturn]] void __ubsan_handle_missing_return(UnreachableData* data) {
  fault("a function that returns a value reached its end without a return", data->location.file,
        data->location.line);
}

}  // extern "C"

// ---- the C++ library's checks -----------------------------------------------------

namespace {

// libc++'s hardened mode checks an index given to a container, and the
// element asked of an empty one, and calls its verbose abort (below) with
// "file:line: libc++ Hardening assertion EXPRESSION failed: MESSAGE".
// Said in the words of the code a learner wrote.
struct LibraryCheck {
  const char* message;
  const char* said;
};

constexpr LibraryCheck kLibraryChecks[] = {
    {"vector[] index out of bounds", "an index past the end of a std::vector (its [])"},
    {"string index out of bounds", "an index past the end of a std::string (its [])"},
    {"out-of-bounds access in std::array<T, N>", "an index past the end of a std::array (its [])"},
    {"cannot call array<T, 0>::operator[] on a zero-sized array",
     "[] of a std::array of no elements"},
    {"front() called on an empty vector", "front() of an empty std::vector"},
    {"back() called on an empty vector", "back() of an empty std::vector"},
    {"vector::pop_back called on an empty vector", "pop_back() of an empty std::vector"},
    {"string::front(): string is empty", "front() of an empty std::string"},
    {"string::back(): string is empty", "back() of an empty std::string"},
    {"string::pop_back(): string is already empty", "pop_back() of an empty std::string"},
};

const char* library_check(const char* text) {
  const char* failed = std::strstr(text, " failed: ");
  if (failed == nullptr) {
    return "a check of the C++ library failed";
  }
  failed += std::strlen(" failed: ");
  std::size_t length = std::strlen(failed);
  while (length > 0 && failed[length - 1] == '\n') {
    --length;
  }
  for (const LibraryCheck& check : kLibraryChecks) {
    if (std::strlen(check.message) == length && std::strncmp(check.message, failed, length) == 0) {
      return check.said;
    }
  }
  std::snprintf(message, sizeof message, "a check of the C++ library failed: %.*s",
                static_cast<int>(length), failed);
  return message;
}

}  // namespace

// ---- exceptions ---------------------------------------------------------------------

// libc++ calls this where it would throw (std::vector::at, std::stoi...):
// "out_of_range was thrown in -fno-exceptions mode with message "vector"".
// It is said as a console's std::terminate says it, and the program stops.
_LIBCPP_BEGIN_NAMESPACE_STD
[[noreturn]] void __libcpp_verbose_abort(const char* format, ...) noexcept {
  va_list arguments;
  va_start(arguments, format);
  char text[400];
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  std::cout.flush();
  std::fflush(stdout);
  const char* checked = std::strstr(text, ": libc++ Hardening assertion ");
  if (checked != nullptr) {
    fault(library_check(checked));
  }
  const char* thrown = std::strstr(text, " was thrown in -fno-exceptions mode");
  if (thrown == nullptr) {
    std::fprintf(stderr, "%s\n", text);
    fault(text);
  }
  // "std::" and the type, and what(): the message, or else the type.
  const int type_length = static_cast<int>(thrown - text);
  const char* what = std::strchr(thrown, '"');
  int what_length = 0;
  if (what != nullptr) {
    ++what;
    what_length = static_cast<int>(std::strlen(what));
    if (what_length > 0 && what[what_length - 1] == '"') {
      --what_length;
    }
  }
  char type[64];
  std::snprintf(type, sizeof type, "std::%.*s", type_length, text);
  if (what == nullptr) {
    what = type;
    what_length = static_cast<int>(std::strlen(type));
  }
  std::fprintf(stderr, "terminate called after throwing an instance of '%s'\n  what():  %.*s\n",
               type, what_length, what);
  std::snprintf(message, sizeof message, "an exception that nothing catches: %s, what(): %.*s",
                type, what_length, what);
  fault(message);
}
_LIBCPP_END_NAMESPACE_STD

// ---- abort ------------------------------------------------------------------------

// As a console's: the program ends at once, with what it had not yet
// flushed unwritten, and its exit status is SIGABRT's.
extern "C" void abort() { console_abort(); }

// ---- the replaceable new and delete -------------------------------------------------

void* operator new(std::size_t size) { return allocate(size, 0, kObject); }
void* operator new[](std::size_t size) { return allocate(size, 0, kArray); }
void* operator new(std::size_t size, const std::nothrow_t& /*unused*/) noexcept {
  return allocate(size, 0, kObject);
}
void* operator new[](std::size_t size, const std::nothrow_t& /*unused*/) noexcept {
  return allocate(size, 0, kArray);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocate(size, static_cast<std::size_t>(alignment), kObject);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocate(size, static_cast<std::size_t>(alignment), kArray);
}
void* operator new(std::size_t size, std::align_val_t alignment,
                   const std::nothrow_t& /*unused*/) noexcept {
  return allocate(size, static_cast<std::size_t>(alignment), kObject);
}
void* operator new[](std::size_t size, std::align_val_t alignment,
                     const std::nothrow_t& /*unused*/) noexcept {
  return allocate(size, static_cast<std::size_t>(alignment), kArray);
}

void operator delete(void* block) noexcept { deallocate(block, kObject); }
void operator delete[](void* block) noexcept { deallocate(block, kArray); }
// A delete that knows the size of what it deletes (the compiler passes the
// size of the pointer's type): one through a pointer to a base class whose
// destructor is not virtual gives the base's, which is not the object's.
void operator delete(void* block, std::size_t size) noexcept { deallocate(block, kObject, size); }
void operator delete[](void* block, std::size_t /*size*/) noexcept { deallocate(block, kArray); }
void operator delete(void* block, const std::nothrow_t& /*unused*/) noexcept {
  deallocate(block, kObject);
}
void operator delete[](void* block, const std::nothrow_t& /*unused*/) noexcept {
  deallocate(block, kArray);
}
void operator delete(void* block, std::align_val_t /*alignment*/) noexcept {
  deallocate(block, kObject);
}
void operator delete[](void* block, std::align_val_t /*alignment*/) noexcept {
  deallocate(block, kArray);
}
void operator delete(void* block, std::size_t /*size*/, std::align_val_t /*alignment*/) noexcept {
  deallocate(block, kObject);
}
void operator delete[](void* block, std::size_t /*size*/, std::align_val_t /*alignment*/) noexcept {
  deallocate(block, kArray);
}
void operator delete(void* block, std::align_val_t /*alignment*/,
                     const std::nothrow_t& /*unused*/) noexcept {
  deallocate(block, kObject);
}
void operator delete[](void* block, std::align_val_t /*alignment*/,
                       const std::nothrow_t& /*unused*/) noexcept {
  deallocate(block, kArray);
}
