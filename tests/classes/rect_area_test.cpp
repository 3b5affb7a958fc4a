// The rectangle of the area programs.
#include "rectangle_area/dortgen.h"

#include <gtest/gtest.h>

namespace {

// One row of the table below: the two sides handed to degerVer and the area expected from them.
struct Sides {
  int x, y, area;
};

class RectangleArea : public testing::TestWithParam<Sides> {};

TEST_P(RectangleArea, IsTheProductOfTheSides) {
  Dortgen rectangle{};
  rectangle.degerVer(GetParam().x, GetParam().y);
  EXPECT_EQ(rectangle.alanHesapla(), GetParam().area);
}

// Zero is tried on either side, and the signs multiply through: -3 and 4 give -12, -3 and -4 give
// 12.
INSTANTIATE_TEST_SUITE_P(Sides, RectangleArea,
                         testing::Values(Sides{3, 4, 12}, Sides{4, 5, 20}, Sides{0, 7, 0},
                                         Sides{7, 0, 0}, Sides{-3, 4, -12}, Sides{-3, -4, 12}));

// 20 needs both new sides: keeping the old y would give 4 * 4 = 16, keeping the old x 3 * 5 = 15.
TEST(RectangleArea, ASecondDegerVerReplacesBothSides) {
  Dortgen rectangle{};
  rectangle.degerVer(3, 4);
  rectangle.degerVer(4, 5);
  EXPECT_EQ(rectangle.x, 4);
  EXPECT_EQ(rectangle.y, 5);
  EXPECT_EQ(rectangle.alanHesapla(), 20);
}

TEST(RectangleArea, DirectAssignmentEqualsDegerVer) {
  Dortgen assigned{}, given{};
  assigned.x = 4;
  assigned.y = 5;
  given.degerVer(4, 5);
  EXPECT_EQ(assigned.alanHesapla(), given.alanHesapla());
}

}  // namespace
