// Areas that every polygon family must give for two values set together:
// the rectangle is their product, the triangle half of it, truncated toward
// zero.
#ifndef TESTS_CLASSES_POLYGON_CASES_H
#define TESTS_CLASSES_POLYGON_CASES_H

#include <gtest/gtest.h>

struct PolygonCase {
  int first, second;
  int rectangle, triangle;
};

inline constexpr PolygonCase kPolygonCases[] = {
    {3, 4, 12, 6},   {4, 3, 12, 6},   {3, 3, 9, 4},   {3, 5, 15, 7}, {1, 1, 1, 0},
    {-3, 3, -9, -4}, {3, -3, -9, -4}, {-3, -3, 9, 4}, {0, 9, 0, 0},  {9, 0, 0, 0},
};

// Sets a triangle and a rectangle of one family to the case's two values
// with `set`, and checks both areas as `area` reads them.
template <typename Triangle, typename Rectangle, typename Set, typename Area>
void expect_areas(const PolygonCase& values, Set set, Area area) {
  Triangle triangle{};
  Rectangle rectangle{};
  set(triangle, values.first, values.second);
  set(rectangle, values.first, values.second);
  EXPECT_EQ(area(triangle), values.triangle) << values.first << ", " << values.second;
  EXPECT_EQ(area(rectangle), values.rectangle) << values.first << ", " << values.second;
}

#endif  // TESTS_CLASSES_POLYGON_CASES_H
