// rect_clone: two rectangles built as copies of a third by the copy
// constructor; all three have the same area.
#include <iostream>

#include "console/getch.h"
#include "dortgen.h"

int main() {
  Dortgen D1;
  D1.DegerVer(9, 10);
  Dortgen D2(D1);
  Dortgen D3 = D1;  // also the copy constructor, not an assignment
  D1.DegerVer(2, 3);

  std::cout << "Alan1: " << D1.Alan() << '\n';
  std::cout << "Alan2: " << D2.Alan() << std::endl;
  std::cout << "Alan3: " << D3.Alan() << std::endl;

  console::_getch();
  return 0;
}
