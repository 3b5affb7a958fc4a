// A write through a null pointer.
#include <iostream>

int main() {
  int* p = nullptr;
  std::cout << "before" << std::endl;
  *p = 7;
  std::cout << "after" << std::endl;
}
