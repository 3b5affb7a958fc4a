// A recursion that never ends, each call with a large frame.
#include <iostream>

int derin(int n) {
  volatile char tampon[100000];
  tampon[0] = static_cast<char>(n);
  return derin(n + 1) + tampon[0];
}

int main() { std::cout << derin(0) << std::endl; }
