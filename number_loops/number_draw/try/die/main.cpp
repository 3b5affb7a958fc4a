// number_draw: ten pseudo-random numbers from 10 to 23, in a table. The
// generator is seeded once from the calendar clock, so two runs within the
// same second draw the same table.
#include <cstdlib>
#include <ctime>
#include <iomanip>
#include <iostream>

int main() {
  int temp;
  int i;

  std::srand(static_cast<unsigned>(std::time(nullptr)));

  std::cout
      << "Ten Numbers,which is chosen by the function rand(),\nbetween number 10 and number 23"
      << std::endl;
  // " Numbers" is longer than its field of 4, so the width adds nothing.
  std::cout << "\nIndex" << std::setw(4) << " Numbers" << std::endl;

  for (i = 0; i <= 9; i++) {
    temp = std::rand() % 6 + 1;
    std::cout << std::setw(3) << i + 1 << std::setw(7) << temp << std::endl;
  }
  return 0;
}
