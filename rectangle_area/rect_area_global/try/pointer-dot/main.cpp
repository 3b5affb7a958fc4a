// rect_area_global: the only rectangle lives on the heap behind the global
// pointer P1, which gets its object while the program starts, before main.
#include <iostream>

#include "dortgen.h"

// Never deleted: the object lives until the process ends.
Dortgen* P1 = new Dortgen;

int main() {
  P1.degerVer(3, 4);

  std::cout << "P1 pointer nesnesinin alani: " << P1->alanHesapla() << std::endl;
  return 0;
}
