// The rectangle of the four area programs: two public sides, a setter and the
// area. It declares no constructor: the compiler's default constructor sets
// nothing, so a rectangle made without an initialiser (Dortgen D; new Dortgen)
// has indeterminate sides until degerVer (or a direct assignment) sets them,
// and reading one before that is undefined behaviour. A global, Dortgen D{}
// and new Dortgen() start at zero.
#ifndef RECTANGLE_AREA_DORTGEN_H
#define RECTANGLE_AREA_DORTGEN_H

class Dortgen {
 public:
  Dortgen() {
    x = 1;
    y = 1;
  }
  int x, y;
  void degerVer(int a, int b);
  int alanHesapla();
};

// Stores both sides as given: zero and negative sides included.
inline void Dortgen::degerVer(int a, int b) {
  x = a;
  y = b;
}

// The callers keep the product within the range of int.
inline int Dortgen::alanHesapla() { return x * y; }

#endif  // RECTANGLE_AREA_DORTGEN_H
