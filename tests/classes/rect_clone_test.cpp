// rect_clone's Dortgen: a copy takes its source's sides and is independent.
#include "rectangle_lifecycle/rect_clone/dortgen.h"

#include <gtest/gtest.h>

namespace {

// The sides are compared one by one, since an area of 90 alone would also fit 10 by 9.
TEST(RectCloneDortgen, CopyTakesTheSidesItsSourceHasNow) {
  Dortgen source;
  source.DegerVer(9, 10);
  const Dortgen copy(source);
  EXPECT_EQ(copy.x, 9);
  EXPECT_EQ(copy.y, 10);
}

TEST(RectCloneDortgen, CopyIsIndependentOfItsSource) {
  Dortgen source;
  source.DegerVer(9, 10);
  // Despite the equals sign this runs the copy constructor: copy does not exist yet, so nothing is
  // assigned.
  Dortgen copy = source;
  source.DegerVer(1, 2);
  // Still 9 * 10, although source is now 1 by 2.
  EXPECT_EQ(copy.Alan(), 90);
  copy.DegerVer(3, 3);
  EXPECT_EQ(source.Alan(), 2);
}

TEST(RectCloneDortgen, DefaultsToFiveByFive) {
  Dortgen plain;
  EXPECT_EQ(plain.Alan(), 25);
}

}  // namespace
