// A rectangle that compares its area with another's and answers with a
// pointer to the larger: to itself (this) or to the other.
#ifndef RECT_SELF_REF_DORTGEN_H
#define RECT_SELF_REF_DORTGEN_H

class Dortgen {
 public:
  int x, y, gen, yuk;
  void DegerVer(int a, int b, int g, int h);
  int Alan();
  Dortgen* Buyuk(Dortgen& nesne);
};

inline void Dortgen::DegerVer(int a, int b, int g, int h) {
  x = a;
  y = b;
  gen = g;
  yuk = h;
}

// The area uses the width and the height; x and y take no part in it.
inline int Dortgen::Alan() { return gen * yuk; }

// Only a strictly larger area selects this object: equal areas select nesne.
inline Dortgen* Dortgen::Buyuk(Dortgen& nesne) {
  int alan1 = gen * yuk, alan2 = nesne.gen * nesne.yuk;
  if (alan1 > alan2) {
    return this;
  }
  return &nesne;
}

#endif  // RECT_SELF_REF_DORTGEN_H
