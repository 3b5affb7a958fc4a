// Trace's tracker (console/trace_objects.h), natively: what each of its
// constructors and its destructor tells the page, with the imports that the
// page gives a traced WebAssembly program defined here to record the calls.
// Where an object lives is the traced build's to tell (its memory's layout),
// not this build's.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "console/trace_objects.h"

namespace {

// One call to the page: "made 3", "copied 3 from #1", "destroyed 3", with
// each address given as the number of the tracker it was first seen as.
// Both records outlive every object: the global below is destroyed after
// main, and it tells its end too (a record that was a static local could be
// gone by then, destroyed before it).
std::vector<std::string>& calls() {
  static auto* recorded = new std::vector<std::string>;
  return *recorded;
}
std::vector<const void*>& trackers() {
  static auto* seen = new std::vector<const void*>;
  return *seen;
}
std::string number(const void* object) {
  auto& seen = trackers();
  std::size_t at = 0;
  while (at < seen.size() && seen[at] != object) {
    ++at;
  }
  if (at == seen.size()) {
    seen.push_back(object);
  }
  return "#" + std::to_string(at);
}

}  // namespace

// The imports, as a traced program's page answers them.
// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" {
unsigned char __global_base;
unsigned char __heap_base;
void __console_object_made(int kind, int which, void* object, const void* source, int /*place*/) {
  const char* const kinds[] = {"made", "copied", "moved"};
  std::string call = std::string(kinds[kind]) + " " + std::to_string(which) + " " + number(object);
  if (source != nullptr) {
    call += " from " + number(source);
  }
  calls().push_back(call);
}
void __console_object_destroyed(int which, void* object, int /*place*/) {
  calls().push_back("destroyed " + std::to_string(which) + " " + number(object));
}
}
// NOLINTEND(bugprone-reserved-identifier)

namespace {

// A lesson's class as the traced build changes it: the tracker its last
// member.
struct Kutu {
  int a = 1;
  console::trace::object<3> tracker{};
};

// A class whose constructor is constexpr: a global of it is made as the
// program is compiled, and the page is told only of its end.
struct Sabit {
  constexpr Sabit() = default;
  int a = 2;
  console::trace::object<4> tracker{};
};
Sabit sabit;

struct Case {
  const char* name;
  std::function<void()> run;
  std::vector<std::string> calls;
};

// A row's name, for GoogleTest's messages.
void PrintTo(const Case& row, std::ostream* out) { *out << row.name; }

class Tracker : public testing::TestWithParam<Case> {};

TEST_P(Tracker, TellsThePageEachObjectsLife) {
  calls().clear();
  trackers().clear();
  GetParam().run();
  EXPECT_EQ(calls(), GetParam().calls);
}

const Case cases[] = {
    {"made_and_destroyed", [] { const Kutu kutu; }, {"made 3 #0", "destroyed 3 #0"}},
    {"copied",
     [] {
       const Kutu kutu;
       const Kutu copy = kutu;  // NOLINT(performance-unnecessary-copy-initialization)
     },
     {"made 3 #0", "copied 3 #1 from #0", "destroyed 3 #1", "destroyed 3 #0"}},
    {"moved",
     [] {
       Kutu kutu;
       const Kutu moved = std::move(kutu);
     },
     {"made 3 #0", "moved 3 #1 from #0", "destroyed 3 #1", "destroyed 3 #0"}},
    {"copied_from_a_volatile_source_said_as_a_copy",
     [] {
       const volatile console::trace::object<5> source;
       // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is the test
       const console::trace::object<5> copy(source);
     },
     {"made 5 #0", "copied 5 #1 from #0", "destroyed 5 #1", "destroyed 5 #0"}},
    {"assigned_no_object_made",
     [] {
       Kutu kutu;
       Kutu other;
       other = kutu;
       other = Kutu();
     },
     {"made 3 #0", "made 3 #1", "made 3 #2", "destroyed 3 #2", "destroyed 3 #1", "destroyed 3 #0"}},
    {"on_the_heap",
     [] { delete new Kutu; },  // NOLINT(cppcoreguidelines-owning-memory)
     {"made 3 #0", "destroyed 3 #0"}},
    {"elements_of_an_array_made_in_order_destroyed_in_reverse",
     [] { const Kutu kutular[3]; },
     {"made 3 #0", "made 3 #1", "made 3 #2", "destroyed 3 #2", "destroyed 3 #1", "destroyed 3 #0"}},
};

INSTANTIATE_TEST_SUITE_P(Calls, Tracker, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// The calls made before main, counted after `sabit` would have been made at
// run time: none, since it was made as the program was compiled.
const std::size_t calls_before_main = calls().size();

TEST(TrackerOfAConstexprClass, TellsThePageNothingOfAGlobalMadeAsCompiled) {
#if defined(__GNUC__) && !defined(__clang__)
  GTEST_SKIP() << "g++ makes such a global at run time; the traced build's compiler is Clang";
#endif
  EXPECT_EQ(calls_before_main, 0U);
}

}  // namespace
