// A write to memory after its delete.
#include <iostream>

int main() {
  int* p = new int(3);
  delete p;
  *p = 4;
  std::cout << "after" << std::endl;
}
