// rect_area_list: an array of ten rectangles, of which the first two are used.
// The first is set by assigning its public fields, the second by degerVer.
#include <iostream>

#include "dortgen.h"

int main() {
  Dortgen D1[10];

  D1[0].x = 3;
  D1[0].y = 4;
  D1[1].degerVer(4, 5);

  // The labels say D1 and D2, although both are elements of the array D1.
  std::cout << "D1 Alani: " << D1[0].alanHesapla() << std::endl;
  std::cout << "D2 Alani: " << D1[1].alanHesapla() << std::endl;
  for (int i = 0; i < 10; i++) D1[i].degerVer(i, 2);
  std::cout << D1[9].alanHesapla() << std::endl;
  return 0;
}
