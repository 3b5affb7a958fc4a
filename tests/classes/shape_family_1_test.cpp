// shape_family_1's classes.
#include "polygon_inheritance/shape_family_1/shapes.h"

#include <gtest/gtest.h>

#include "classes/polygon_cases.h"

namespace {

class ShapeFamily1 : public testing::TestWithParam<PolygonCase> {};

// expect_areas knows no member names; the lambdas supply them, and auto& lets each one serve both
// Ucgen and Dortgen.
TEST_P(ShapeFamily1, AreasOfTheSameTwoSides) {
  expect_areas<Ucgen, Dortgen>(
      GetParam(), [](auto& shape, int a, int b) { shape.degerVer(a, b); },
      [](auto& shape) { return shape.alan(); });
}

INSTANTIATE_TEST_SUITE_P(Sides, ShapeFamily1, testing::ValuesIn(kPolygonCases));

// A side left over from the first call would show: 3 * 6 = 18 or 5 * 4 = 20 instead of 30.
TEST(ShapeFamily1, ASecondDegerVerReplacesBothSides) {
  Dortgen rectangle{};
  rectangle.degerVer(3, 4);
  rectangle.degerVer(5, 6);
  EXPECT_EQ(rectangle.alan(), 30);
}

}  // namespace
