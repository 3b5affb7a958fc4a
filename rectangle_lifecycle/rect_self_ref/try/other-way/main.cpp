// rect_self_ref: an object refers to itself. D2 is asked which of D1 and D2
// is larger and answers with a pointer to one of them.
#include <iostream>

#include "console/getch.h"
#include "dortgen.h"

int main() {
  Dortgen D1, D2;
  Dortgen* D3;

  D1.DegerVer(3, 4, 60, 65);
  D2.DegerVer(7, 2, 65, 60);

  std::cout << "Alan1: " << D1.Alan() << '\n';
  std::cout << "Alan2: " << D2.Alan() << std::endl;

  D3 = D1.Buyuk(D2);

  std::cout << std::endl;
  std::cout << "x= " << D3->x << " y= " << D3->y << " Buyuk = " << D3->Alan() << std::endl;

  console::_getch();
  return 0;
}
