// deref_copy: a value reached through one pointer is copied through another
// into the integer that the second pointer refers to.
#include <iostream>

int main() {
  int* ptr = new int(0);  // the integer that receives the copy
  int* numPtr;
  int number;

  number = 5;
  numPtr = &number;
  *ptr = numPtr;

  std::cout << *ptr << std::endl;  // the copy, read back through ptr

  delete ptr;
  return 0;
}
