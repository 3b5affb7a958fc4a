// rect_teardown: when each rectangle is born and when it dies. Two automatic
// objects die as main returns, after the key wait; the one made with new dies
// at its delete, before it.
#include <iostream>

#include "console/getch.h"
#include "dortgen.h"

int main() {
  Dortgen D1, D2(3, 7, 10, 4);
  Dortgen* D3 = new Dortgen;

  D1.DegerVer(3, 4, 7, 9);
  D2.DegerVer(7, 2, 6, 60);
  D3->DegerVer(5, 5, 12, 3);

  std::cout << "Alan1: " << D1.Alan() << '\n';
  std::cout << "Alan2: " << D2.Alan() << std::endl;
  std::cout << "Alan3: " << D3->Alan() << std::endl;

  console::_getch();
  return 0;
}
