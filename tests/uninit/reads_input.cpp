// A number read, then its double: set by the read before it is used.
#include <iostream>

int main() {
  int sayi = 0;
  std::cout << "Sayi: ";
  std::cin >> sayi;
  std::cout << "Iki kati: " << 2 * sayi << std::endl;
  return 0;
}
