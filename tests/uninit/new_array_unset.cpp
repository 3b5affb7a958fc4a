// A block from new[] read before its last two elements were set.
#include <iostream>

int main() {
  int* sayilar = new int[3];
  sayilar[0] = 1;
  std::cout << "Ilk: " << sayilar[0] << std::endl;
  std::cout << "Toplam: " << sayilar[0] + sayilar[1] + sayilar[2] << std::endl;
  delete[] sayilar;
  return 0;
}
