// A write past the end of a std::vector through its [].
#include <iostream>
#include <vector>

int main() {
  std::vector<int> v(3);
  std::cout << v.size() << std::endl;
  v[3] = 1;
  std::cout << v[0] << std::endl;
}
