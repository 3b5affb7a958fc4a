// A polygon with public sides and a setter defined in the class, and a
// triangle and a rectangle derived from it.
#ifndef SHAPE_FAMILY_2_SHAPES_H
#define SHAPE_FAMILY_2_SHAPES_H

class Cokgen {
 public:
  int height, length;
  void degerVer(int a, int b) {
    height = a;
    length = b;
  }
};

class Ucgen : public Cokgen {
 public:
  // Integer division: the half is truncated toward zero (-3 and 3 give -4).
  int alan() { return height * length / 2; }
};

class Dortgen : public Cokgen {
 public:
  int alan() { return height * length; }
};

#endif  // SHAPE_FAMILY_2_SHAPES_H
