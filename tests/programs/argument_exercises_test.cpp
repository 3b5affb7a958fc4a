// The argument and pointer exercises, byte for byte, for given input.
#include <gtest/gtest.h>

#include <string>

#include "programs/program_io.h"

namespace {

// ---- shape_area_menu ------------------------------------------------------

const std::string kFirstMenu = "\n\n1 - Triangle\n2 - Quadrangle\n3 - Circle\n4 - End of run.\n> ";
// One line end shorter than the first menu. These strings are built at start-up in the order of
// their definitions, so each piece must stand above the texts and tables that join it.
const std::string kMenu = "\n1 - Triangle\n2 - Quadrangle\n3 - Circle\n4 - End of run.\n> ";
const std::string kQuadrangleMenu =
    "What kind of this quadrangle will be? \n1 - Rhombus\n2 - Square\n3 - Rectangle\n> ";
const std::string kChosen = "\n\n";  // the two end-of-lines after every main choice
// The leading line ends belong to the ending itself, so a run stopped by a failed read and one
// stopped by choosing 4 share this text, and kChosen is not put before it.
const std::string kEnd = "\n\nEnd of run.\n";

// The input is not echoed into the output, so the prompts of two successive reads follow each
// other on one line unless the second begins with a line end of its own.
const std::string kTriangleSide = "Enter the bottom side for triangle: ";
const std::string kTriangleHeight = "Enter a height for triangle: ";
const std::string kRhombusSide = "\nEnter a side for rhombus: ";
const std::string kRhombusHeight = "Enter a height for rhombus: ";
const std::string kSquareSide = "\nEnter a side for square: ";
const std::string kRectangleSide = "\nEnter a side for rectangle: ";
const std::string kRectangleOther = "\nEnter another side for rectangle: ";
const std::string kRadius = "Enter a radius for circle: ";

// One shape chosen from the first menu, its answer, then 4.
std::string triangle(const std::string& area) {
  return kFirstMenu + kChosen + kTriangleSide + kTriangleHeight + "The area of triangle is " +
         area + "\n" + kMenu + kEnd;
}
std::string rhombus(const std::string& area) {
  // The rhombus is the one shape whose area is followed by a blank line as well as by the menu's
  // own leading line end.
  return kFirstMenu + kChosen + kQuadrangleMenu + kRhombusSide + kRhombusHeight +
         "The area of rhombus is " + area + "\n\n" + kMenu + kEnd;
}
std::string square(const std::string& area) {
  return kFirstMenu + kChosen + kQuadrangleMenu + kSquareSide + "The area of square is " + area +
         "\n" + kMenu + kEnd;
}
std::string rectangle(const std::string& area) {
  return kFirstMenu + kChosen + kQuadrangleMenu + kRectangleSide + kRectangleOther +
         "The area of rectangle is " + area + "\n" + kMenu + kEnd;
}
std::string circle(const std::string& area) {
  // A circle or a triangle is asked for right after the main choice; the other shapes go through
  // the quadrangle menu first.
  return kFirstMenu + kChosen + kRadius + "The area of circle is " + area + "\n" + kMenu + kEnd;
}

// The text for one run through all the shapes: triangle 5 5, rhombus 3 4, square 7, rectangle 2 9,
// then 5 as an unknown quadrangle, circle 5, 9 as an unknown main choice, and 4. ERROR has no line
// end of its own; the menu after it supplies one.
const std::string kWalkThrough =
    kFirstMenu + kChosen + kTriangleSide + kTriangleHeight + "The area of triangle is 10\n" +
    kMenu + kChosen + kQuadrangleMenu + kRhombusSide + kRhombusHeight +
    "The area of rhombus is 24\n\n" + kMenu + kChosen + kQuadrangleMenu + kSquareSide +
    "The area of square is 49\n" + kMenu + kChosen + kQuadrangleMenu + kRectangleSide +
    kRectangleOther + "The area of rectangle is 18\n" + kMenu + kChosen + kQuadrangleMenu +
    "ERROR" + kMenu + kChosen + kRadius + "The area of circle is 78.5\n" + kMenu + kChosen +
    "Please re-enter choice!\n" + kMenu + kEnd;

TEST(ShapeAreaMenu, ChoosingFourFirstEndsTheRun) {
  EXPECT_EQ(output_for("shape_area_menu", "4\n"), kFirstMenu + kEnd);
}

// The output depends only on the numbers read, not on how they are spread
// over lines.
class ShapeAreaMenuWalkThrough : public testing::TestWithParam<const char*> {};

TEST_P(ShapeAreaMenuWalkThrough, WritesEveryStepOfTheDialogue) {
  EXPECT_EQ(output_for("shape_area_menu", GetParam()), kWalkThrough);
}

// Besides blanks and line ends, the numbers are parted by a tab, a carriage return and an empty
// line, and one has a plus sign. The sevens after the final 4 must have no effect.
INSTANTIATE_TEST_SUITE_P(
    Spellings, ShapeAreaMenuWalkThrough,
    testing::Values("1 5 5 2 1 3 4 2 2 7 2 3 2 9 2 5 3 5 9 4",
                    "1\n5\n5\n2\n1\n3\n4\n2\n2\n7\n2\n3\n2\n9\n2\n5\n3\n5\n9\n4\n",
                    "  1 5\n5 2\t1 3 4\r\n2 2 +7 2 3 2 9\n\n2 5 3 5 9 4 7 7 7",
                    "1 5 5 2 1 3 4 2 2 7 2 3 2 9 2 5 3 5 9 4"));

// Worked values: 5 5 gives 5 * (5 / 2) = 10, and a height of -3 halves toward zero to -1, giving
// -5. 46340 has the largest square that fits an int. A radius is not squared as an int: 100000
// gives 3.14e+010 without wrapping. 564 and 565 lie on either side of a million, where the
// exponent appears.
const Dialogue kAreas[] = {
    // The height is halved first: an odd height loses its half.
    {"1 5 5 4", triangle("10")},
    {"1 3 3 4", triangle("3")},
    {"1 4 1 4", triangle("0")},
    {"1 7 1 4", triangle("0")},
    {"1 5 -3 4", triangle("-5")},
    {"1 -4 6 4", triangle("-12")},
    {"1 0 8 4", triangle("0")},
    {"2 1 3 4 4", rhombus("24")},
    {"2 1 -3 4 4", rhombus("-24")},
    {"2 2 7 4", square("49")},
    {"2 2 -5 4", square("25")},
    {"2 2 0 4", square("0")},
    {"2 2 46340 4", square("2147395600")},
    {"2 3 2 9 4", rectangle("18")},
    {"2 3 -2 3 4", rectangle("-6")},
    {"2 3 0 5 4", rectangle("0")},
    {"3 1 4", circle("3.14")},
    {"3 3 4", circle("28.26")},
    {"3 5 4", circle("78.5")},
    {"3 7 4", circle("153.86")},
    {"3 10 4", circle("314")},
    {"3 564 4", circle("998821")},
    {"3 565 4", circle("1.00237e+006")},
    {"3 1000 4", circle("3.14e+006")},
    // The area is a float, 68744152: as a double (68744148.74), or with 3.14
    // taken as a float, it would be written 6.87441e+007.
    {"3 4679 4", circle("6.87442e+007")},
    {"3 100000 4", circle("3.14e+010")},
    {"3 2147483647 4", circle("1.44807e+019")},
    {"3 0 4", circle("0")},
    {"3 -5 4", circle("78.5")},
};

// Areas beyond the range of int wrap around modulo 2^32, each operation of
// the formula in turn; a square is the rectangle with two equal sides.
const Dialogue kWrappedAreas[] = {
    {"1 2147483647 4 4", triangle("-2")},
    {"2 1 536870912 1 4", rhombus("-1073741824")},
    {"2 1 1073741824 1 4", rhombus("0")},
    {"2 1 65536 32768 4", rhombus("0")},
    {"2 2 46341 4", square("-2147479015")},
    {"2 2 2147483647 4", square("1")},
    {"2 2 -2147483648 4", square("0")},
    {"2 2 65536 4", square("0")},
    {"2 3 46341 46341 4", rectangle("-2147479015")},
    {"2 3 2147483647 2 4", rectangle("-2")},
    {"2 3 65536 65536 4", rectangle("0")},
};

// A failed read (end of input, no number, a number out of range) ends the run
// at once: no area for a measure that was not read, no further prompt.
const Dialogue kFailedReads[] = {
    {"", kFirstMenu + kEnd},
    {"x", kFirstMenu + kEnd},
    {"2147483648", kFirstMenu + kEnd},
    {"-2147483649 4", kFirstMenu + kEnd},
    {"1", kFirstMenu + kChosen + kTriangleSide + kEnd},
    {"1 5 x 4", kFirstMenu + kChosen + kTriangleSide + kTriangleHeight + kEnd},
    {"2", kFirstMenu + kChosen + kQuadrangleMenu + kEnd},
    {"2 one 4", kFirstMenu + kChosen + kQuadrangleMenu + kEnd},
    {"2 1 3", kFirstMenu + kChosen + kQuadrangleMenu + kRhombusSide + kRhombusHeight + kEnd},
    {"2 2 ?", kFirstMenu + kChosen + kQuadrangleMenu + kSquareSide + kEnd},
    {"2 3 2", kFirstMenu + kChosen + kQuadrangleMenu + kRectangleSide + kRectangleOther + kEnd},
    {"3 9999999999", kFirstMenu + kChosen + kRadius + kEnd},
    {"1 5 5", kFirstMenu + kChosen + kTriangleSide + kTriangleHeight +
                  "The area of triangle is 10\n" + kMenu + kEnd},
    {"9", kFirstMenu + kChosen + "Please re-enter choice!\n" + kMenu + kEnd},
    {"2 5", kFirstMenu + kChosen + kQuadrangleMenu + "ERROR" + kMenu + kEnd},
    {"0 -1", kFirstMenu + kChosen + "Please re-enter choice!\n" + kMenu + kChosen +
                 "Please re-enter choice!\n" + kMenu + kEnd},
};

// Shares its name with the plain test above; the prefix of each instantiation, as in
// Areas/ShapeAreaMenu, keeps the suites apart.
class ShapeAreaMenu : public testing::TestWithParam<Dialogue> {};

TEST_P(ShapeAreaMenu, AnswersItsInput) {
  EXPECT_EQ(output_for("shape_area_menu", GetParam().input), GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(Areas, ShapeAreaMenu, testing::ValuesIn(kAreas));
// For the triangle 2147483647 4, the halved height 2 gives 4294967294, which less 2^32 is -2. The
// rhombus 536870912 1 shows that the formula multiplies by four before it halves: 2^31 wraps to
// -2^31, whose half is -1073741824, where doubling alone would have given the positive number.
INSTANTIATE_TEST_SUITE_P(WrappedAreas, ShapeAreaMenu, testing::ValuesIn(kWrappedAreas));
// A failed read is not an unknown choice: "2 one 4" ends without ERROR, and "x" without a request
// to re-enter, while 5 and 9 get those answers and a menu before the input runs out. In "1 5 x 4"
// the 4 behind the bad word is never taken as a choice.
INSTANTIATE_TEST_SUITE_P(FailedReads, ShapeAreaMenu, testing::ValuesIn(kFailedReads));

// ---- swap_calls -----------------------------------------------------------

std::string swaps(const std::string& x, const std::string& y) {
  const auto block = [](const std::string& a, const std::string& b) {
    return "x : " + a + "\ny : " + b + "\n";
  };
  // The calls work on the same two variables one after the other. The call by value changes only
  // its copies, the one by pointer swaps, and the one by reference swaps again, so the last block
  // is back at x, y. A change to one call would therefore alter every block after it.
  return "Enter a value for x : Enter a value for y : \n\n"
         "Values of x and y before the functions is no called.\n" +
         block(x, y) + "\nValues of x and y after the function 'callByValue'.\n" + block(x, y) +
         "\nValues of x and y after the function 'callByPointer'.\n" + block(y, x) +
         "\nValues of x and y after the function 'callByReference'.\n" + block(x, y);
}

// With 3 and 7 a swap shows; with 5 and 5 each block reads the same. The limits of int must pass
// through unchanged, and one step beyond them counts as a failed read.
const Dialogue kSwaps[] = {
    {"3 7", swaps("3", "7")},
    {"3\n7\n", swaps("3", "7")},
    {"5 5", swaps("5", "5")},
    {"-4 0", swaps("-4", "0")},
    {"+8 -9", swaps("8", "-9")},
    {"2147483647 -2147483648", swaps("2147483647", "-2147483648")},
    // A variable whose read failed shows 0; after a failure every read fails.
    {"", swaps("0", "0")},
    {"12", swaps("12", "0")},
    {"x 5", swaps("0", "0")},
    {"2147483648 5", swaps("0", "0")},
    {"6 -2147483649", swaps("6", "0")},
};

class SwapCalls : public testing::TestWithParam<Dialogue> {};

TEST_P(SwapCalls, ShowsTheValuesAroundEachCall) {
  EXPECT_EQ(output_for("swap_calls", GetParam().input), GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(Inputs, SwapCalls, testing::ValuesIn(kSwaps));

// ---- box_volume -----------------------------------------------------------

std::string volume(const std::string& cube) {
  // The default volume is written before and after the cube's, so the side that was read must not
  // carry over to it. The result continues the prompt's line because the input is not echoed.
  return "The default volume of box is 1\nEnter a length : The volume of box is " + cube +
         "\nThe default volume of box is 1\n";
}

// Cubes wrap modulo 2^32: 1291 cubed is 2151685171, less 4294967296 is -2143282125. The cube of
// 2147483647 wraps back to that same number, and that of -2147483648 to 0. From "4 5 6" only the 4
// is used.
const Dialogue kVolumes[] = {
    {"3", volume("27")},
    {"  3\n", volume("27")},
    {"0", volume("0")},
    {"1", volume("1")},
    {"-2", volume("-8")},
    {"1290", volume("2146689000")},  // the largest cube within int
    {"1291", volume("-2143282125")},
    {"-1291", volume("2143282125")},
    {"2147483647", volume("2147483647")},
    {"-2147483648", volume("0")},
    {"4 5 6", volume("64")},
    // A failed read leaves the side at 0.
    {"", volume("0")},
    {"abc", volume("0")},
    {"2147483648", volume("0")},
};

class BoxVolume : public testing::TestWithParam<Dialogue> {};

TEST_P(BoxVolume, WritesTheDefaultAndTheCubeVolumes) {
  EXPECT_EQ(output_for("box_volume", GetParam().input), GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(Sides, BoxVolume, testing::ValuesIn(kVolumes));

}  // namespace
