// shape_mixin's classes: two bases, Cokgen first, then Print.
#include "polygon_inheritance/shape_mixin/shapes.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "classes/polygon_cases.h"
#include "support/capture_stdout.h"

namespace {

// is_base_of_v also holds for a private base; that the bases are accessible is shown by the
// giveValue and display calls below.
static_assert(std::is_base_of_v<Cokgen, Ucgen> && std::is_base_of_v<Print, Ucgen>);
static_assert(std::is_base_of_v<Cokgen, Dortgen> && std::is_base_of_v<Print, Dortgen>);

class ShapeMixin : public testing::TestWithParam<PolygonCase> {};

// This family names its members giveValue and area; the lambdas adapt them to the shared cases.
TEST_P(ShapeMixin, AreasOfTheSameTwoValues) {
  expect_areas<Ucgen, Dortgen>(
      GetParam(), [](auto& shape, int a, int b) { shape.giveValue(a, b); },
      [](auto& shape) { return shape.area(); });
}

INSTANTIATE_TEST_SUITE_P(Values, ShapeMixin, testing::ValuesIn(kPolygonCases));

TEST(ShapeMixin, GiveValueWritesItsFirstArgumentToHeight) {
  Dortgen rectangle{};
  rectangle.giveValue(3, 4);
  EXPECT_EQ(rectangle.height, 3);
  EXPECT_EQ(rectangle.length, 4);
}

// The triangle is never given sides, so each number written can come only from the argument.
TEST(ShapeMixin, DisplayWritesWhateverNumberItIsGiven) {
  Ucgen triangle{};
  Print printer;
  const support::CaptureStdout captured;
  // The lowest int is written as -2147483647 - 1 because 2147483648 does not fit a 32-bit int: its
  // negation would have a wider type, and the list needs one type throughout.
  for (const int number : {6, 0, -12, 2147483647, -2147483647 - 1}) {
    triangle.display(number);
  }
  // A Print on its own, with no Cokgen beside it, writes the same way.
  printer.display(7);
  EXPECT_EQ(captured.text(),
            "Alan: 6\nAlan: 0\nAlan: -12\nAlan: 2147483647\nAlan: -2147483648\nAlan: 7\n");
}

}  // namespace
