// The programs that read nothing and do not wait: the rectangle area and
// polygon inheritance programs, and deref_copy. Each writes one fixed text,
// whatever its standard input is.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "programs/program_io.h"
#include "support/process.h"

namespace {

struct FixedOutput {
  const char* program;
  const char* output;
};

const char kTwoAreas[] = "D1 Alani: 12\nD2 Alani: 20\n";

const FixedOutput kOutputs[] = {
    {"rect_area_basic", kTwoAreas},
    {"rect_area_list", kTwoAreas},
    {"rect_area_global", "P1 pointer nesnesinin alani: 12\n"},
    {"rect_area_heap", kTwoAreas},
    {"shape_family_1",
     "Ucgenin alani: 6\n"
     "Dorgenin alani: 12\n"},
    {"shape_family_2",
     "U1 nesnesinin genisligi: 4\n"
     "U1 nesnesinin yuksekligi: 3\n"
     "D1 nesnesinin genisligi: 4\n"
     "D1 nesnesinin y\xFC"
     "ksekligi: 3\n"
     "U1 nesnesinin alani: 6\n"
     "D1 nesnesinin alani: 12\n"},
    {"shape_family_3",
     "Genislik: 4\n"
     "Boy : 3\n"
     "Genislik: 4\n"
     "Boy : 3\n"
     "Dortgen alani: 12\n"
     "Ucgen alani: 6\n"},
    {"shape_mixin",
     "Ucgen x: 4\n"
     "Ucgen y: 3\n"
     "Dortgen x: 4\n"
     "Dortgen y: 3\n"
     "Alan: 6\n"
     "Alan: 12\n"},
    {"deref_copy", "5\n"},
};

class FixedOutputProgram : public testing::TestWithParam<std::tuple<FixedOutput, NamedStdin>> {};

TEST_P(FixedOutputProgram, WritesExactlyItsTextAndReturnsZero) {
  const auto& [expected, input] = GetParam();
  const support::Run run = support::run_program(expected.program, input.input);
  EXPECT_EQ(run.output, expected.output);
  EXPECT_EQ(run.exit_code, 0);
}

INSTANTIATE_TEST_SUITE_P(AllPrograms, FixedOutputProgram,
                         testing::Combine(testing::ValuesIn(kOutputs),
                                          testing::ValuesIn(kUnreadInputs)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).program) + "_" +
                                  std::get<1>(info.param).name;
                         });

// Line 4 differs from line 2 in its object name and in one byte: 0xFC where
// line 2 has a plain u.
TEST(ShapeFamily2, WritesOneByteAbove0x7FAndNoOther) {
  const std::string output = support::run_program("shape_family_2").output;
  std::size_t high = 0;
  for (const char c : output) {
    high += static_cast<unsigned char>(c) > 0x7F ? 1 : 0;
  }
  EXPECT_EQ(high, 1U);
  EXPECT_NE(output.find("D1 nesnesinin y\xFCksekligi: 3\n"), std::string::npos);
  EXPECT_NE(output.find("U1 nesnesinin yuksekligi: 3\n"), std::string::npos);
}

}  // namespace
