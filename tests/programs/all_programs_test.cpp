// What holds for every program of the collection: exit status 0 even when
// standard output cannot be written.
#include <gtest/gtest.h>

#include <string>

#include "support/process.h"

namespace {

const char* const kPrograms[] = {
    "rect_teardown",  "rect_ctor_pair",   "rect_clone",      "rect_self_ref",  "rect_area_basic",
    "rect_area_list", "rect_area_global", "rect_area_heap",  "shape_family_1", "shape_family_2",
    "shape_family_3", "shape_mixin",      "shape_area_menu", "swap_calls",     "box_volume",
    "deref_copy",     "parity_mean",      "parity_average",  "number_draw",
};

// Enough input for any program to run to its end.
const char* const kInput = "1 2 3 4 0 4\n";

class EveryProgram : public testing::TestWithParam<const char*> {};

TEST_P(EveryProgram, ReturnsZeroWhenItsReaderHasGone) {
  const support::Run run =
      support::run_program(GetParam(), support::Stdin::Text(kInput), support::Stdout::kBrokenPipe);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_code, 0);
}

TEST_P(EveryProgram, ReturnsZeroOnAFullDevice) {
  if (!support::has_full_device()) {
    GTEST_SKIP() << "no full device (/dev/full) on this platform";
  }
  const support::Run run =
      support::run_program(GetParam(), support::Stdin::Text(kInput), support::Stdout::kDevFull);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_code, 0);
}

TEST_P(EveryProgram, ReturnsZeroWithStandardInputClosed) {
  const support::Run run = support::run_program(GetParam(), support::Stdin::Closed());
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0);
}

INSTANTIATE_TEST_SUITE_P(AllPrograms, EveryProgram, testing::ValuesIn(kPrograms),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
