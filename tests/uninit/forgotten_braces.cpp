// rect_area_basic with the braces of D2{} forgotten, and D2 never given its
// sides: its area is read from sides never set.
#include <iostream>

#include "dortgen.h"

int main() {
  Dortgen D1, D2;

  D1.degerVer(3, 4);

  std::cout << "D1 Alani: " << D1.alanHesapla() << std::endl;
  std::cout << "D2 Alani: " << D2.alanHesapla() << std::endl;
  return 0;
}
