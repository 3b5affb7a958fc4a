// rect_area_heap: two rectangles on the heap, reached through local pointers.
#include <iostream>

#include "dortgen.h"

int main() {
  Dortgen* P1 = new Dortgen;
  Dortgen* P2 = new Dortgen;

  P1->degerVer(3, 4);
  P2->degerVer(4, 5);

  std::cout << "D1 Alani: " << P1->alanHesapla() << std::endl;
  std::cout << "D2 Alani: " << P2->alanHesapla() << std::endl;
  Dortgen D = *P1;
  D.degerVer(1, 1);
  std::cout << P1->alanHesapla() << " " << D.alanHesapla() << std::endl;
  // Neither object is deleted: both live until the process ends.
  return 0;
}
