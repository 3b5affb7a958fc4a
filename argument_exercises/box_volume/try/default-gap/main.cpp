// box_volume: default arguments. boxVolume() with no arguments is a box of
// 1 by 1 by 1; with a side for all three it is a cube.
#include <iostream>

#include "console/streams.h"

int boxVolume(int length = 1, int width, int height = 1);

int main() {
  int side = 0;  // a read of console::in that fails leaves 0

  std::cout << "The default volume of box is " << boxVolume() << std::endl;
  std::cout << "Enter a length : ";
  console::in >> side;
  std::cout << "The volume of box is " << boxVolume(side, side, side) << std::endl;
  std::cout << "The default volume of box is " << boxVolume() << std::endl;
  return 0;
}

// A volume beyond the range of int wraps around modulo 2^32: the products are
// formed on unsigned values, which wrap, and the volume is converted back to
// int, which g++, clang and MSVC do modulo 2^32 (C++20 requires it, C++17
// leaves it to the compiler). In int itself the product would be signed
// overflow, which is undefined behaviour.
int boxVolume(int length, int width, int height) {
  unsigned volume = static_cast<unsigned>(length) * static_cast<unsigned>(width);
  volume *= static_cast<unsigned>(height);
  return static_cast<int>(volume);
}
