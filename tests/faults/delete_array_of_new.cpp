// Memory from new given to delete[].
#include <iostream>

int main() {
  int* p = new int(5);
  std::cout << *p << std::endl;
  delete[] p;
}
