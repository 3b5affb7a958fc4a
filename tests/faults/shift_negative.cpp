// A shift by a negative count.
#include <iostream>

int main() {
  int bir = 1;
  int kac = -1;
  std::cout << (bir << kac) << std::endl;
}
