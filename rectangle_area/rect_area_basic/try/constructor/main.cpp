// rect_area_basic: two automatic rectangles and their areas.
#include <iostream>

#include "dortgen.h"

int main() {
  Dortgen D1, D2;

  D1.degerVer(3, 4);

  std::cout << "D1 Alani: " << D1.alanHesapla() << std::endl;
  std::cout << "D2 Alani: " << D2.alanHesapla() << std::endl;
  return 0;
}
