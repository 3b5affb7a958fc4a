// A read through a null pointer.
#include <iostream>

int main() {
  int* p = nullptr;
  std::cout << *p << std::endl;
}
