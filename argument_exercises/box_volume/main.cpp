// box_volume: default arguments. boxVolume() with no arguments is a box of
// 1 by 1 by 1; with a side for all three it is a cube.
#include <iostream>

#include "console/streams.h"

int boxVolume(int length = 1, int width = 1, int height = 1);

int main() {
  int side = 0;  // a read that fails leaves 0

  std::cout << "The default volume of box is " << boxVolume() << std::endl;
  std::cout << "Enter a length : ";
  console::in >> side;
  std::cout << "The volume of box is " << boxVolume(side, side, side) << std::endl;
  std::cout << "The default volume of box is " << boxVolume() << std::endl;
  return 0;
}

// A volume beyond the range of int wraps around modulo 2^32, as 32-bit
// two's-complement arithmetic does; the products are formed on unsigned
// values, for which wrapping is defined.
int boxVolume(int length, int width, int height) {
  unsigned volume = static_cast<unsigned>(length) * static_cast<unsigned>(width);
  volume *= static_cast<unsigned>(height);
  return static_cast<int>(volume);
}
