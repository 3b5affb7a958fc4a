// A polygon with protected sides, and a triangle and a rectangle derived from
// it, each with an area function of its own.
#ifndef SHAPE_FAMILY_1_SHAPES_H
#define SHAPE_FAMILY_1_SHAPES_H

class Cokgen {
 private:
  int length;
  int height;

 public:
  void degerVer(int a, int b);
};

inline void Cokgen::degerVer(int a, int b) {
  length = a;
  height = b;
}

class Ucgen : public Cokgen {
 public:
  // Integer division: the half is truncated toward zero (-3 and 3 give -4).
  int alan() { return height * length / 2; }
};

class Dortgen : public Cokgen {
 public:
  int alan() { return height * length; }
};

#endif  // SHAPE_FAMILY_1_SHAPES_H
