// front() of a std::vector with no elements.
#include <iostream>
#include <vector>

int main() {
  std::vector<int> bos;
  std::cout << bos.front() << std::endl;
}
