// A delete of a pointer that new did not return: an array on the stack.
#include <iostream>

int main() {
  int sayilar[4] = {1, 2, 3, 4};
  int* p = sayilar;
  std::cout << *p << std::endl;
  delete p;
}
