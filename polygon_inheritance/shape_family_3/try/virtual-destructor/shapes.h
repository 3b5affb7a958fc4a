// A polygon that shows its own sides, and a triangle and a rectangle derived
// from it. The base's functions are defined after both derived classes.
#ifndef SHAPE_FAMILY_3_SHAPES_H
#define SHAPE_FAMILY_3_SHAPES_H

#include <iostream>

class Cokgen {
 protected:
  int height, length;

 public:
  virtual ~Cokgen() = default;
  void goster();
  void degerVer(int a, int b);
};

class Ucgen : public Cokgen {
 public:
  ~Ucgen() { std::cout << "~Ucgen" << std::endl; }
  // Integer division: the half is truncated toward zero (-3 and 3 give -4).
  int alan() { return height * length / 2; }
};

class Dortgen : public Cokgen {
 public:
  int alan() { return height * length; }
};

// Width first, then height.
inline void Cokgen::goster() {
  std::cout << "Genislik: " << length << std::endl;
  std::cout << "Boy : " << height << std::endl;
}

inline void Cokgen::degerVer(int a, int b) {
  height = a;
  length = b;
}

#endif  // SHAPE_FAMILY_3_SHAPES_H
