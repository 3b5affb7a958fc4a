// shape_family_2: the sides are public, so main reads them directly. Width
// is `length`, height is `height`.
#include <iostream>

#include "shapes.h"

int main() {
  Ucgen U1;
  Dortgen D1;

  U1.degerVer(3, 4);
  D1.degerVer(3, 4);
  U1.height = 10;

  std::cout << "U1 nesnesinin genisligi: " << U1.length << std::endl;
  std::cout << "U1 nesnesinin yuksekligi: " << U1.height << std::endl;
  std::cout << "D1 nesnesinin genisligi: " << D1.length << std::endl;
  // \xFC is the single byte of u with diaeresis in code page 1254 and Latin-1;
  // the line above spells the same word with a plain u.
  std::cout << "D1 nesnesinin y\xFCksekligi: " << D1.height << std::endl;
  std::cout << "U1 nesnesinin alani: " << U1.alan() << std::endl;
  std::cout << "D1 nesnesinin alani: " << D1.alan() << std::endl;
  return 0;
}
