// A shift by more bits than an int has.
#include <iostream>

int main() {
  int bir = 1;
  int kac = 40;
  std::cout << (bir << kac) << std::endl;
}
