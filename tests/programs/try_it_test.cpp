// What the lessons' Try it tasks promise: the output of a task's solution, the
// compiler's refusal, or a sanitizer's report. Each solution is its lesson's
// source with the task's edit made (tests/try_it/CMakeLists.txt), built with
// the project's own compiler and flags.
#include <gtest/gtest.h>

#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "support/process.h"

namespace {

enum class Claim {
  kOutput,             // the program writes exactly `expected` and returns 0
  kOutputLike,         // the program writes text that matches `expected`, and returns 0
  kCompileError,       // the build fails, with a message that `expected` finds
  kAddressSanitizer,   // built with the sanitizers, AddressSanitizer stops it: `expected` finds
                       // the report
  kUndefinedSanitizer  // the same for the undefined-behaviour sanitizer
};

struct TryIt {
  const char* lesson;
  const char* task;  // the solution is the program try_<task>
  Claim claim;
  const char* input;  // standard input, or nullptr for /dev/null
  std::string expected;
};

std::ostream& operator<<(std::ostream& out, const TryIt& tryIt) { return out << tryIt.task; }

// The draw of number_draw: the heading as the program writes it, and ten rows
// of an index and a number from 10 to 23.
const std::string kDrawTable =
    "Ten Numbers,which is chosen by the function rand\\(\\),\n"
    "between number 10 and number 23\n\nIndex Numbers\n"
    "((  [1-9]| 10)     (1\\d|2[0-3])\n){10}";

const std::string kShapeMixin =
    "Ucgen x: 4\nUcgen y: 3\nDortgen x: 4\nDortgen y: 3\nAlan: 6\nAlan: 12\n";
const std::string kShapeFamily3 =
    "Genislik: 4\nBoy : 3\nGenislik: 4\nBoy : 3\nDortgen alani: 12\nUcgen alani: 6\n";

const TryIt kTryIts[] = {
    {"rect_teardown", "rect_teardown_shared_copy", Claim::kAddressSanitizer, nullptr,
     "AddressSanitizer: attempting double-free"},
    {"rect_clone", "rect_clone_rule_of_zero", Claim::kOutput, nullptr,
     "Alan1: 90\nAlan2: 90\nAlan3: 90\n"},
    {"rect_area_basic", "rect_area_basic_braces", Claim::kOutput, nullptr,
     "D1 Alani: 12\nD2 Alani: 0\n"},
    // A warning about the empty parentheses, then the error: g++ says
    // "non-class type 'Dortgen()'", clang "base of member reference is a
    // function".
    {"rect_area_basic", "rect_area_basic_function", Claim::kCompileError, nullptr,
     "empty parentheses (were disambiguated|interpreted) as a function declaration[\\s\\S]*"
     "(non-class type .{1,3}Dortgen ?\\(\\)|base of member reference is a function)"},
    {"rect_area_heap", "rect_area_heap_both", Claim::kAddressSanitizer, nullptr,
     "AddressSanitizer: attempting double-free"},
    {"shape_family_1", "shape_family_1_virtual", Claim::kOutput, nullptr,
     "Ucgenin alani: 6\n6 0\nDorgenin alani: 12\n"},
    {"shape_family_1", "shape_family_1_not_virtual", Claim::kOutput, nullptr,
     "Ucgenin alani: 6\n0 0\nDorgenin alani: 12\n"},
    // Undefined behaviour: this is what g++ and clang make of it.
    {"shape_family_3", "shape_family_3_delete_base", Claim::kOutput, nullptr,
     kShapeFamily3 + "~Ucgen\n"},
    {"shape_family_3", "shape_family_3_virtual_destructor", Claim::kOutput, nullptr,
     kShapeFamily3 + "~Ucgen\n~Ucgen\n"},
    {"shape_mixin", "shape_mixin_base_order", Claim::kOutput, nullptr,
     "Cokgen\nPrint\nCokgen\nPrint\n" + kShapeMixin + "~Print\n~Cokgen\n~Print\n~Cokgen\n"},
    {"shape_mixin", "shape_mixin_bases_swapped", Claim::kOutput, nullptr,
     "Print\nCokgen\nCokgen\nPrint\n" + kShapeMixin + "~Print\n~Cokgen\n~Cokgen\n~Print\n"},
    // g++: "request for member 'length' is ambiguous"; clang: "member 'length'
    // found in multiple base classes of different types".
    {"shape_mixin", "shape_mixin_two_lengths", Claim::kCompileError, nullptr,
     "length.{1,3} is ambiguous|member .length. found in multiple base classes"},
    {"shape_mixin", "shape_mixin_lengths_named", Claim::kOutput, nullptr, kShapeMixin},
    // The two factors may come in either order.
    {"box_volume", "box_volume_int_product", Claim::kUndefinedSanitizer, "1291\n",
     "signed integer overflow: (1291 \\* 1666681|1666681 \\* 1291) cannot be represented in type "
     "'int'"},
    // g++: "default argument given for parameter 1"; clang: "redefinition of
    // default argument".
    {"box_volume", "box_volume_defaults_twice", Claim::kCompileError, nullptr,
     "default argument given for parameter 1|redefinition of default argument"},
    {"number_draw", "number_draw_random", Claim::kOutputLike, nullptr, kDrawTable},
};

support::Stdin input_of(const TryIt& tryIt) {
  return tryIt.input != nullptr ? support::Stdin::Text(tryIt.input) : support::Stdin::DevNull();
}

std::string solution(const TryIt& tryIt) { return std::string(TRY_IT_DIR "/try_") + tryIt.task; }

class TryItTask : public testing::TestWithParam<TryIt> {};

TEST_P(TryItTask, HoldsWhatTheLessonSays) {
  const TryIt& tryIt = GetParam();
  SCOPED_TRACE(std::string(tryIt.lesson) + ": " + tryIt.task);
  switch (tryIt.claim) {
    case Claim::kOutput:
    case Claim::kOutputLike: {
      const support::Run run = support::run_program(solution(tryIt), input_of(tryIt));
      EXPECT_EQ(run.exit_code, 0);
      if (tryIt.claim == Claim::kOutput) {
        EXPECT_EQ(run.output, tryIt.expected);
      } else {
        EXPECT_TRUE(std::regex_match(run.output, std::regex(tryIt.expected))) << run.output;
      }
      break;
    }
    case Claim::kCompileError: {
#ifndef TRY_IT_BUILD_DIR
      GTEST_SKIP() << "a cross-built test cannot run this machine's build";
#else
      std::vector<std::string> arguments = {"--build", TRY_IT_BUILD_DIR, "--target",
                                            std::string("try_") + tryIt.task};
      if (!std::string(TRY_IT_CONFIG).empty()) {
        arguments.insert(arguments.end(), {"--config", TRY_IT_CONFIG});
      }
      const support::Run run =
          support::run_program(CMAKE_COMMAND, support::Stdin::DevNull(),
                               support::Stdout::kCaptureWithErrors, {}, arguments);
      EXPECT_NE(run.exit_code, 0) << run.output;
#ifdef TRY_IT_GCC_OR_CLANG  // the lessons quote their messages
      EXPECT_TRUE(std::regex_search(run.output, std::regex(tryIt.expected))) << run.output;
#endif
#endif
      break;
    }
    case Claim::kAddressSanitizer:
    case Claim::kUndefinedSanitizer: {
      const char* sanitizer = tryIt.claim == Claim::kAddressSanitizer ? "address" : "undefined";
      if (std::string(TRY_IT_SANITIZERS).find(sanitizer) == std::string::npos) {
        GTEST_SKIP() << "the claim is the report of the " << sanitizer
                     << " sanitizer, which this build has not: it holds in the sanitize preset";
      }
      const support::Run run = support::run_program(solution(tryIt), input_of(tryIt),
                                                    support::Stdout::kCaptureWithErrors);
      EXPECT_NE(run.exit_code, 0) << run.output;
      EXPECT_TRUE(std::regex_search(run.output, std::regex(tryIt.expected))) << run.output;
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Lessons, TryItTask, testing::ValuesIn(kTryIts),
                         [](const testing::TestParamInfo<TryIt>& info) {
                           return std::string(info.param.task);
                         });

}  // namespace
