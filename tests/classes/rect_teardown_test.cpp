// rect_teardown's Dortgen: each object owns four heap integers.
#include "rectangle_lifecycle/rect_teardown/dortgen.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "support/capture_stdout.h"

namespace {

// A copy would share the integers and release them twice.
static_assert(!std::is_copy_constructible_v<Dortgen>);
static_assert(!std::is_copy_assignable_v<Dortgen>);

TEST(RectTeardownDortgen, AnnouncesItsBirthAndDeath) {
  const support::CaptureStdout captured;
  { const Dortgen plain, given(1, 2, 3, 4); }
  EXPECT_EQ(captured.text(),
            "Parameresiz kurucu calisti\nParametreli kurucu calisti\n"
            "yok edici calisti\nyok edici calisti\n");
}

TEST(RectTeardownDortgen, AreaUsesWidthAndHeightOnly) {
  const support::CaptureStdout captured;
  Dortgen plain, given(100, 200, 3, 4);
  EXPECT_EQ(plain.Alan(), 30);
  EXPECT_EQ(given.Alan(), 12);
  given.DegerVer(5, 5, 12, 3);
  EXPECT_EQ(given.Alan(), 36);
  given.DegerVer(9, 9, -2, 8);
  EXPECT_EQ(given.Alan(), -16);
}

}  // namespace
