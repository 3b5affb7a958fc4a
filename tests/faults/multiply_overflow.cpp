// A product too large for an int.
#include <iostream>

int main() {
  int alan = 70000;
  std::cout << alan * alan << std::endl;
}
