// shape_family_1's classes.
#include "polygon_inheritance/shape_family_1/shapes.h"

#include <gtest/gtest.h>

#include "classes/polygon_cases.h"

namespace {

class ShapeFamily1 : public testing::TestWithParam<PolygonCase> {};

TEST_P(ShapeFamily1, AreasOfTheSameTwoSides) {
  Ucgen triangle{};
  Dortgen rectangle{};
  triangle.degerVer(GetParam().first, GetParam().second);
  rectangle.degerVer(GetParam().first, GetParam().second);
  EXPECT_EQ(triangle.alan(), GetParam().triangle);
  EXPECT_EQ(rectangle.alan(), GetParam().rectangle);
}

INSTANTIATE_TEST_SUITE_P(Sides, ShapeFamily1, testing::ValuesIn(kPolygonCases));

TEST(ShapeFamily1, ASecondDegerVerReplacesBothSides) {
  Dortgen rectangle{};
  rectangle.degerVer(3, 4);
  rectangle.degerVer(5, 6);
  EXPECT_EQ(rectangle.alan(), 30);
}

}  // namespace
