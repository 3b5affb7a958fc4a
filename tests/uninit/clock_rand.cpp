// Numbers drawn from a seed taken from the clock: another run draws others,
// but the program reads nothing it did not set.
#include <cstdlib>
#include <ctime>
#include <iostream>

int main() {
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  for (int i = 0; i < 3; ++i) {
    std::cout << "Sayi: " << std::rand() % 100 << std::endl;
  }
  return 0;
}
