// Inheritance from two bases: the sides come from Cokgen, the printing of an
// area from Print.
#ifndef SHAPE_MIXIN_SHAPES_H
#define SHAPE_MIXIN_SHAPES_H

#include <iostream>

class Cokgen {
 public:
  Cokgen() { std::cout << "Cokgen" << std::endl; }
  ~Cokgen() { std::cout << "~Cokgen" << std::endl; }
  int length, height;
  void giveValue(int a, int b);
};

// The first value is the height, the second the length, although length is
// declared first.
inline void Cokgen::giveValue(int a, int b) {
  height = a;
  length = b;
}

class Print {
 public:
  Print() { std::cout << "Print" << std::endl; }
  ~Print() { std::cout << "~Print" << std::endl; }
  void display(int c);
};

// Writes whatever number it is given; it uses nothing of its object.
inline void Print::display(int c) { std::cout << "Alan: " << c << std::endl; }

class Ucgen : public Cokgen, public Print {
 public:
  // Integer division: the half is truncated toward zero (-3 and 3 give -4).
  int area() { return height * length / 2; }
};

class Dortgen : public Cokgen, public Print {
 public:
  int area() { return height * length; }
};

#endif  // SHAPE_MIXIN_SHAPES_H
