// shape_family_3's classes.
#include "polygon_inheritance/shape_family_3/shapes.h"

#include <gtest/gtest.h>

#include "classes/polygon_cases.h"
#include "support/capture_stdout.h"

namespace {

class ShapeFamily3 : public testing::TestWithParam<PolygonCase> {};

TEST_P(ShapeFamily3, AreasOfTheSameTwoValues) {
  expect_areas<Ucgen, Dortgen>(
      GetParam(), [](auto& shape, int a, int b) { shape.degerVer(a, b); },
      [](auto& shape) { return shape.alan(); });
}

INSTANTIATE_TEST_SUITE_P(Values, ShapeFamily3, testing::ValuesIn(kPolygonCases));

// The sides are unequal in both calls, so a swapped order or a swapped label changes the text.
TEST(ShapeFamily3, GosterWritesTheLengthFirstThenTheHeight) {
  Dortgen rectangle{};
  rectangle.degerVer(3, 4);
  // Declared before the first goster and read after the second, so one text holds the output of
  // both calls in order.
  const support::CaptureStdout captured;
  rectangle.goster();
  // Zero and negative sides are stored and written as they are: height -1, length 0.
  rectangle.degerVer(-1, 0);
  rectangle.goster();
  EXPECT_EQ(captured.text(), "Genislik: 4\nBoy : 3\nGenislik: 0\nBoy : -1\n");
}

}  // namespace
