// shape_family_1: a triangle and a rectangle share the sides of their base
// class Cokgen; each computes its own area. The two alan functions are
// unrelated, and each call is bound to the class of the object named.
#include <iostream>

#include "shapes.h"

int main() {
  Ucgen U1;
  Dortgen D1;

  U1.degerVer(3, 4);
  std::cout << "Ucgenin alani: " << U1.alan() << std::endl;
  Cokgen& r = U1;
  Cokgen c = U1;
  std::cout << r.alan() << " " << c.alan() << std::endl;

  D1.degerVer(3, 4);
  std::cout << "Dorgenin alani: " << D1.alan() << std::endl;
  return 0;
}
