// A rectangle with a copy constructor of its own.
#ifndef RECT_CLONE_DORTGEN_H
#define RECT_CLONE_DORTGEN_H

class Dortgen {
 public:
  int x, y;
  Dortgen();
  Dortgen(Dortgen nesne);
  void DegerVer(int a, int b);
  int Alan();
};

inline Dortgen::Dortgen() {
  x = 5;
  y = 5;
}

// The copy takes the sides that `nesne` holds now; from then on the two are
// independent.
inline Dortgen::Dortgen(Dortgen nesne) {
  x = nesne.x;
  y = nesne.y;
}

inline void Dortgen::DegerVer(int a, int b) {
  x = a;
  y = b;
}

inline int Dortgen::Alan() { return x * y; }

#endif  // RECT_CLONE_DORTGEN_H
