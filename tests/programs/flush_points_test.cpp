// Where each program's output is flushed: a line ended by std::endl goes out
// at once, one ended by '\n' waits for the next flush, and standard input,
// tied to standard output, flushes every prompt before its read. The output
// is captured write by write, one piece for each write the program makes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/process.h"

namespace {

// Runs each program with its output captured write by write and compares the pieces, not just the
// joined text, with a table. Each row gives the program, its input and the expected writes in
// order, so a flush added or lost fails the test even when the bytes stay the same. Random numbers
// are masked before the comparison, because their values differ between runs while their places do
// not. Where the platform cannot keep writes apart the test is skipped.
struct Writes {
  const char* program;
  const char* input;  // nullptr: standard input is /dev/null
  std::vector<std::string> pieces;
};

// Begins with one line end; the first menu of a run has another before it, added in the table.
const std::string kMenu = "\n1 - Triangle\n2 - Quadrangle\n3 - Circle\n4 - End of run.\n> ";
const std::string kDestroyed = "yok edici calisti\n";

// A piece with several lines means that the earlier ones waited in the buffer: "Alan1: 63\nAlan2:
// 360\n" is one write because only its second line flushes. A prompt is a piece of its own because
// the read after it flushes it. In parity_average the answer to the closing 0 has no later read to
// send it, so it leaves together with the average when the program ends; that 0 is not counted, as
// (4 + 8) / 2 = 6.
const Writes kWrites[] = {
    {"rect_teardown",
     nullptr,
     {"Parameresiz kurucu calisti\n", "Parametreli kurucu calisti\n",
      "Parameresiz kurucu calisti\n", "Alan1: 63\nAlan2: 360\n", "Alan3: 36\n", kDestroyed,
      kDestroyed, kDestroyed}},
    {"rect_ctor_pair",
     nullptr,
     {"Parametresiz kurucu calisti\n", "Parametreli kurucu calisti\n", "Alan1: 63\nAlan2: 360\n",
      kDestroyed, kDestroyed}},
    {"rect_clone", nullptr, {"Alan1: 90\nAlan2: 90\n", "Alan3: 90\n"}},
    {"rect_self_ref", nullptr, {"Alan1: 630\nAlan2: 3900\n", "\n", "x= 7 y= 2 Buyuk = 3900\n"}},
    {"rect_area_basic", nullptr, {"D1 Alani: 12\n", "D2 Alani: 20\n"}},
    {"rect_area_list", nullptr, {"D1 Alani: 12\n", "D2 Alani: 20\n"}},
    {"rect_area_global", nullptr, {"P1 pointer nesnesinin alani: 12\n"}},
    {"rect_area_heap", nullptr, {"D1 Alani: 12\n", "D2 Alani: 20\n"}},
    {"shape_family_1", nullptr, {"Ucgenin alani: 6\n", "Dorgenin alani: 12\n"}},
    {"shape_family_2",
     nullptr,
     {"U1 nesnesinin genisligi: 4\n", "U1 nesnesinin yuksekligi: 3\n",
      "D1 nesnesinin genisligi: 4\n", "D1 nesnesinin y\xFCksekligi: 3\n",
      "U1 nesnesinin alani: 6\n", "D1 nesnesinin alani: 12\n"}},
    {"shape_family_3",
     nullptr,
     {"Genislik: 4\n", "Boy : 3\n", "Genislik: 4\n", "Boy : 3\n", "Dortgen alani: 12\n",
      "Ucgen alani: 6\n"}},
    {"shape_mixin",
     nullptr,
     {"Ucgen x: 4\n", "Ucgen y: 3\n", "Dortgen x: 4\n", "Dortgen y: 3\n", "Alan: 6\n",
      "Alan: 12\n"}},
    {"shape_area_menu",
     "3 565 4\n",
     {"\n" + kMenu, "\n", "\n", "Enter a radius for circle: ",
      "The area of circle is 1.00237e+006\n", kMenu, "\n", "\n", "End of run.\n"}},
    {"swap_calls",
     "3 7\n",
     {"Enter a value for x : ", "Enter a value for y : ", "\n", "\n",
      "Values of x and y before the functions is no called.\n", "x : 3\n", "y : 7\n", "\n",
      "Values of x and y after the function 'callByValue'.\n", "x : 3\n", "y : 7\n", "\n",
      "Values of x and y after the function 'callByPointer'.\n", "x : 7\n", "y : 3\n", "\n",
      "Values of x and y after the function 'callByReference'.\n", "x : 3\n", "y : 7\n"}},
    {"box_volume",
     "3\n",
     {"The default volume of box is 1\n", "Enter a length : ", "The volume of box is 27\n",
      "The default volume of box is 1\n"}},
    {"deref_copy", nullptr, {"5\n"}},
    {"parity_mean",
     "3 4 0\n",
     {"Enter a number : ", "The number is odd\n", "Enter a number : ", "The number is even\n",
      "Enter a number : ", "The mean is 2.33333\n"}},
    {"parity_average",
     "4 8 0\n",
     {"Lutfen sayi giriniz :\t\n", "->Sayi Cifttir\n\n", "->Sayi Cifttir\n\n",
      "->Sayi Cifttir\n\nOrtalama =6"}},
    // The drawn numbers are written here as "##".
    {"number_draw",
     nullptr,
     {"Ten Numbers,which is chosen by the function rand(),\nbetween number 10 and number 23\n",
      "\nIndex Numbers\n", "  1     ##\n", "  2     ##\n", "  3     ##\n", "  4     ##\n",
      "  5     ##\n", "  6     ##\n", "  7     ##\n", "  8     ##\n", "  9     ##\n",
      " 10     ##\n"}},
};

// number_draw's rows with their number masked.
std::vector<std::string> masked(const char* program, std::vector<std::string> pieces) {
  if (std::string(program) == "number_draw") {
    for (std::string& piece : pieces) {
      // A row such as "  1     17\n" is 11 characters long: three for the index, five blanks, two
      // digits at positions 8 and 9, and the line end. The size is tested first so that position 3
      // exists. The headings have other lengths and stay as they are, and so does a row of the
      // wrong length, which then fails the comparison.
      if (piece.size() == 11 && piece[3] == ' ') {
        piece.replace(8, 2, "##");
      }
    }
  }
  return pieces;
}

class FlushPoints : public testing::TestWithParam<Writes> {};

TEST_P(FlushPoints, EachFlushIsOneWrite) {
  if (!support::can_capture_writes()) {
    GTEST_SKIP() << "no pipe here keeps the boundaries of writes";
  }
  const Writes& expected = GetParam();
  // A row without input gets the null device, so a read there would meet the end of input at once.
  const support::Run run = support::run_program(
      expected.program,
      expected.input != nullptr ? support::Stdin::Text(expected.input) : support::Stdin::DevNull(),
      support::Stdout::kCaptureWrites);
  EXPECT_EQ(run.exit_code, 0);
  // Comparing the vectors checks the number of writes and their order along with their text.
  EXPECT_EQ(masked(expected.program, run.writes), expected.pieces);
}

// The program's name alone names the test, so a program can have only one row in the table.
INSTANTIATE_TEST_SUITE_P(AllPrograms, FlushPoints, testing::ValuesIn(kWrites),
                         [](const auto& info) { return std::string(info.param.program); });

}  // namespace
