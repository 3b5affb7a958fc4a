// A loop that reads one element past a std::vector's end.
#include <iostream>
#include <vector>

int main() {
  std::vector<int> puan = {3, 4, 5};
  int toplam = 0;
  for (int i = 0; i <= 3; ++i) {
    toplam += puan[i];
  }
  std::cout << toplam << std::endl;
}
