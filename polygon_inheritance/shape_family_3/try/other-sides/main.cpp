// shape_family_3: each shape shows its sides through goster, inherited from
// Cokgen; main never reads a side itself.
#include <iostream>

#include "shapes.h"

int main() {
  Ucgen U1;
  Dortgen D1;

  U1.degerVer(3, 4);
  D1.degerVer(2, 10);

  U1.goster();
  D1.goster();

  std::cout << "Dortgen alani: " << D1.alan() << std::endl;
  std::cout << "Ucgen alani: " << U1.alan() << std::endl;
  return 0;
}
