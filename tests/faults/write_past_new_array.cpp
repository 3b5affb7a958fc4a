// A write past the end of memory from new[].
#include <iostream>

int main() {
  int* sayilar = new int[3];
  for (int i = 0; i <= 3; ++i) {
    sayilar[i] = i;
  }
  std::cout << sayilar[0] << std::endl;
  delete[] sayilar;
}
