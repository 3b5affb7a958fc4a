// shape_mixin: a triangle and a rectangle derive from Cokgen and Print, and
// display their own areas through the inherited display.
#include <iostream>

#include "shapes.h"

int main() {
  Ucgen U1;
  Dortgen D1;

  U1.giveValue(3, 4);
  D1.giveValue(3, 4);

  // x is the length, y the height.
  std::cout << "Ucgen x: " << U1.length << std::endl;
  std::cout << "Ucgen y: " << U1.height << std::endl;
  std::cout << "Dortgen x: " << D1.length << std::endl;
  std::cout << "Dortgen y: " << D1.height << std::endl;

  U1.display(U1.area());
  D1.display(U1.area());
  return 0;
}
