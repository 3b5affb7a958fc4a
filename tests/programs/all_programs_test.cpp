// What holds for every program of the collection (lessons.json): exit status 0 even when
// standard output cannot be written.
#include <gtest/gtest.h>

#include <string>

#include "support/lessons.h"
#include "support/process.h"

namespace {

// Enough input for any program to run to its end.
const char* const kInput = "1 2 3 4 0 4\n";

class EveryProgram : public testing::TestWithParam<support::Lesson> {};

TEST_P(EveryProgram, ReturnsZeroWhenItsReaderHasGone) {
  const support::Run run = support::run_program(GetParam().name, support::Stdin::Text(kInput),
                                                support::Stdout::kBrokenPipe);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_code, 0);
}

TEST_P(EveryProgram, ReturnsZeroOnAFullDevice) {
  if (!support::has_full_device()) {
    GTEST_SKIP() << "no full device (/dev/full) on this platform";
  }
  const support::Run run = support::run_program(GetParam().name, support::Stdin::Text(kInput),
                                                support::Stdout::kDevFull);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_code, 0);
}

TEST_P(EveryProgram, ReturnsZeroWithStandardInputClosed) {
  const support::Run run = support::run_program(GetParam().name, support::Stdin::Closed());
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0);
}

INSTANTIATE_TEST_SUITE_P(AllPrograms, EveryProgram, testing::ValuesIn(support::kLessons),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
