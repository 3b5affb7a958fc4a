// A rectangle whose four values live on the free store: both constructors
// allocate them, the destructor releases them, and all three say so.
#ifndef RECT_TEARDOWN_DORTGEN_H
#define RECT_TEARDOWN_DORTGEN_H

#include <iostream>

class Dortgen {
 private:
  int *x, *y, *gen, *yuk;

 public:
  Dortgen();
  Dortgen(int a, int b, int g, int h);
  ~Dortgen();
  // Each object owns its four integers: a copy would release them twice.
  Dortgen(const Dortgen&) = delete;
  Dortgen& operator=(const Dortgen&) = delete;
  void DegerVer(int a, int b, int g, int h);
  int Alan();
};

inline Dortgen::Dortgen() {
  x = new int;
  y = new int;
  gen = new int;
  yuk = new int;
  *x = 10;
  *y = 20;
  *gen = 5;
  *yuk = 6;
  std::cout << "Parameresiz kurucu calisti" << std::endl;
}

inline Dortgen::Dortgen(int a, int b, int g, int h) {
  x = new int;
  y = new int;
  gen = new int;
  yuk = new int;
  *x = a;
  *y = b;
  *gen = g;
  *yuk = h;
  std::cout << "Parametreli kurucu calisti" << std::endl;
}

inline Dortgen::~Dortgen() {
  delete x;
  delete y;
  delete gen;
  delete yuk;
  std::cout << "yok edici calisti" << std::endl;
}

inline void Dortgen::DegerVer(int a, int b, int g, int h) {
  *x = a;
  *y = b;
  *gen = g;
  *yuk = h;
}

// The area uses the width and the height; x and y take no part in it.
inline int Dortgen::Alan() { return *gen * *yuk; }

#endif  // RECT_TEARDOWN_DORTGEN_H
