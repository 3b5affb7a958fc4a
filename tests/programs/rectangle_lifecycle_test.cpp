// The rectangle lifecycle programs without a terminal: whatever standard input
// is, the key wait returns at once and the whole output is written.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "programs/lifecycle_outputs.h"
#include "programs/program_io.h"
#include "support/process.h"

namespace {

class LifecycleWithoutTerminal
    : public testing::TestWithParam<std::tuple<LifecycleOutput, NamedStdin>> {};

TEST_P(LifecycleWithoutTerminal, WritesEveryLineAndReturnsZero) {
  const auto& [expected, input] = GetParam();
  const support::Run run = support::run_program(expected.program, input.input);
  EXPECT_EQ(run.output, std::string(expected.before_key) + expected.after_key);
  EXPECT_EQ(run.exit_code, 0);
}

INSTANTIATE_TEST_SUITE_P(AllPrograms, LifecycleWithoutTerminal,
                         testing::Combine(testing::ValuesIn(kLifecycleOutputs),
                                          testing::ValuesIn(kUnreadInputs)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).program) + "_" +
                                  std::get<1>(info.param).name;
                         });

TEST(LifecycleOutputs, HaveTheDocumentedLengths) {
  // 166 characters for rect_teardown, 130 of them before the key wait.
  EXPECT_EQ(std::string(kLifecycleOutputs[0].before_key).size(), 130U);
  EXPECT_EQ(std::string(kLifecycleOutputs[0].after_key).size(), 36U);
  EXPECT_EQ(std::string(kLifecycleOutputs[1].before_key).size(), 112U);
  EXPECT_EQ(std::string(kLifecycleOutputs[2].before_key).size(), 30U);
  EXPECT_EQ(std::string(kLifecycleOutputs[3].before_key).size(), 47U);
}

}  // namespace
