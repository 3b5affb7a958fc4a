// shape_family_2's classes.
#include "polygon_inheritance/shape_family_2/shapes.h"

#include <gtest/gtest.h>

#include "classes/polygon_cases.h"

namespace {

class ShapeFamily2 : public testing::TestWithParam<PolygonCase> {};

// Swapping height and length changes neither product, so these cases cannot tell which argument
// goes where; the test of the two fields below does that.
TEST_P(ShapeFamily2, AreasOfTheSameTwoValues) {
  expect_areas<Ucgen, Dortgen>(
      GetParam(), [](auto& shape, int a, int b) { shape.degerVer(a, b); },
      [](auto& shape) { return shape.alan(); });
}

INSTANTIATE_TEST_SUITE_P(Values, ShapeFamily2, testing::ValuesIn(kPolygonCases));

TEST(ShapeFamily2, DegerVerSetsHeightFirstThenLength) {
  Ucgen triangle{};
  triangle.degerVer(3, 4);
  EXPECT_EQ(triangle.height, 3);
  EXPECT_EQ(triangle.length, 4);
  // The second pair shares no value with the first, so a field that kept its old value would fail.
  triangle.degerVer(7, 8);
  EXPECT_EQ(triangle.height, 7);
  EXPECT_EQ(triangle.length, 8);
}

}  // namespace
