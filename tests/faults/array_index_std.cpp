// A std::array's [] past its end.
#include <array>
#include <iostream>

int main() {
  std::array<int, 3> kenar = {1, 2, 3};
  int i = 3;
  std::cout << kenar[i] << std::endl;
}
