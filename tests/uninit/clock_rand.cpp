// Numbers drawn from a seed taken from the clock (to the nanosecond), and
// one from the system's random bytes: another run draws others, but the
// program reads nothing it did not set.
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <random>

int main() {
  const auto now = std::chrono::system_clock::now().time_since_epoch().count();
  std::srand(static_cast<unsigned>(now));
  for (int i = 0; i < 3; ++i) {
    std::cout << "Sayi: " << std::rand() % 100 << std::endl;
  }
  std::random_device device;
  std::cout << "Zar: " << device() % 6 + 1 << std::endl;
  return 0;
}
