// Memory from new[] given to delete.
#include <iostream>

int main() {
  int* p = new int[3]{1, 2, 3};
  std::cout << p[0] << std::endl;
  delete p;
}
