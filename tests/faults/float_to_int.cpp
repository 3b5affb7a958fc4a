// A double too large for the int it is converted to.
#include <iostream>

int main() {
  double uzunluk = 5e10;
  int tam = static_cast<int>(uzunluk);
  std::cout << tam << std::endl;
}
