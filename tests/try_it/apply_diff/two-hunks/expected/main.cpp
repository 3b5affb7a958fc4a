// A lesson's program.
#include <iostream>

// The third element is never printed; the exit status is `b`, 0.
int main() {
  int a[3] = {1, 2, 3};
  int b = 0;
  std::cout << a[0] << ";" << '\\' << "${x}" << std::endl;

  std::cout << a[1] << std::endl;
  return b;
}
