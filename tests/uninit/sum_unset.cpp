// A sum whose start was never set.
#include <iostream>

int main() {
  int toplam;
  for (int i = 1; i <= 4; ++i) {
    toplam += i;
  }
  std::cout << "Toplam: " << toplam << std::endl;
  return 0;
}
