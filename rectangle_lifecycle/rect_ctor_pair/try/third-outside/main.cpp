// rect_ctor_pair: a parameterless and a parameterised constructor side by side.
// Both objects live in an inner block, so both die before the key wait.
#include <iostream>

#include "console/getch.h"

class Dortgen {
 private:
  int x, y, gen, yuk;

 public:
  Dortgen();
  Dortgen(int a, int b, int g, int h);
  ~Dortgen();
  void DegerVer(int a, int b, int g, int h);
  int Alan();
};

Dortgen::Dortgen() {
  x = 5;
  y = 5;
  gen = 10;
  yuk = 3;
  std::cout << "Parametresiz kurucu calisti" << std::endl;
}

Dortgen::Dortgen(int a, int b, int g, int h) {
  x = a;
  y = b;
  gen = g;
  yuk = h;
  std::cout << "Parametreli kurucu calisti" << std::endl;
}

Dortgen::~Dortgen() { std::cout << "yok edici calisti" << std::endl; }

void Dortgen::DegerVer(int a, int b, int g, int h) {
  x = a;
  y = b;
  gen = g;
  yuk = h;
}

// The area uses the width and the height; x and y take no part in it.
int Dortgen::Alan() { return gen * yuk; }

int main() {
  {
    Dortgen D1, D2(3, 7, 10, 4);

    D1.DegerVer(3, 4, 7, 9);
    D2.DegerVer(7, 2, 6, 60);

    std::cout << "Alan1: " << D1.Alan() << '\n';
    std::cout << "Alan2: " << D2.Alan() << std::endl;
  }  // D2 dies here, then D1
  Dortgen D3(1, 2, 3, 4);

  console::_getch();
  return 0;
}
