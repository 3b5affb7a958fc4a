// A lesson's program.
#include <iostream>

// The first line printed is 1;\${x}, since '\\' is a single backslash.
int main() {
  int a[2] = {1, 2};
  std::cout << a[0] << ";" << '\\' << "${x}" << std::endl;

  std::cout << a[1] << std::endl;
  return 0;
}
