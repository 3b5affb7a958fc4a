// Areas that every polygon family must give for two values set together:
// the rectangle is their product, the triangle half of it, truncated toward
// zero.
#ifndef TESTS_CLASSES_POLYGON_CASES_H
#define TESTS_CLASSES_POLYGON_CASES_H

struct PolygonCase {
  int first, second;
  int rectangle, triangle;
};

inline constexpr PolygonCase kPolygonCases[] = {
    {3, 4, 12, 6},   {4, 3, 12, 6},   {3, 3, 9, 4},   {3, 5, 15, 7}, {1, 1, 1, 0},
    {-3, 3, -9, -4}, {3, -3, -9, -4}, {-3, -3, 9, 4}, {0, 9, 0, 0},  {9, 0, 0, 0},
};

#endif  // TESTS_CLASSES_POLYGON_CASES_H
