// rect_self_ref's Dortgen::Buyuk: a pointer to the larger of two rectangles.
#include "rectangle_lifecycle/rect_self_ref/dortgen.h"

#include <gtest/gtest.h>

namespace {

class Buyuk : public testing::Test {
 protected:
  Dortgen small{}, large{}, same_as_small{};
  // Runs before each test on a fresh fixture, so no test sees sides changed by another.
  void SetUp() override {
    small.DegerVer(3, 4, 7, 90);            // 630
    large.DegerVer(7, 2, 65, 60);           // 3900
    // All four values differ from small's, so only the equal product, 90 * 7, makes the two tie.
    same_as_small.DegerVer(99, 99, 90, 7);  // 630 as well
  }
};

TEST_F(Buyuk, SelectsTheLargerAreaWhicheverObjectIsAsked) {
  EXPECT_EQ(large.Buyuk(small), &large);
  EXPECT_EQ(small.Buyuk(large), &large);
}

// Buyuk compares with a strict >, and 630 > 630 is false, so the argument's address comes back and
// the answer changes with the object asked.
TEST_F(Buyuk, EqualAreasSelectTheArgument) {
  EXPECT_EQ(small.Buyuk(same_as_small), &same_as_small);
  EXPECT_EQ(same_as_small.Buyuk(small), &small);
}

TEST_F(Buyuk, AskedAboutItselfSelectsItself) { EXPECT_EQ(small.Buyuk(small), &small); }

// The x and y of 1000 must not count, and -5 * 5 = -25 must rank below 630; compared as unsigned
// it would rank above.
TEST_F(Buyuk, ComparesAreasOnlyAndSignedly) {
  Dortgen negative{};
  negative.DegerVer(1000, 1000, -5, 5);
  EXPECT_EQ(negative.Buyuk(small), &small);
  EXPECT_EQ(small.Buyuk(negative), &small);
}

}  // namespace
