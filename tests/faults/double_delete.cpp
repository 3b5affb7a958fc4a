// The same pointer deleted twice.
#include <iostream>

int main() {
  int* p = new int(3);
  std::cout << *p << std::endl;
  delete p;
  delete p;
  std::cout << "after" << std::endl;
}
