// An index out of a fixed-size array's bounds: one step too far.
#include <iostream>

int main() {
  int sayilar[3] = {1, 2, 3};
  for (int i = 0; i <= 3; ++i) {
    std::cout << sayilar[i] << std::endl;
  }
}
