// ++ past the largest int.
#include <climits>
#include <iostream>

int main() {
  int sayac = INT_MAX - 1;
  ++sayac;
  std::cout << sayac << std::endl;
  ++sayac;
  std::cout << sayac << std::endl;
}
