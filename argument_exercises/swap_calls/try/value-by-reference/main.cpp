// swap_calls: three functions exchange two integers. The one that gets copies
// exchanges only its copies; the ones that get addresses or references
// exchange the caller's variables.
#include <iostream>

#include "console/streams.h"

void replace_CallByValue(int& a, int& b);
void replace_CallByPointer(int* c, int* d);
void replace_CallByReference(int& e, int& f);

int main() {
  int x = 0, y = 0;  // a read of console::in that fails leaves 0

  std::cout << "Enter a value for x : ";
  console::in >> x;
  std::cout << "Enter a value for y : ";
  console::in >> y;
  std::cout << std::endl << std::endl;

  std::cout << "Values of x and y before the functions is no called." << std::endl;
  std::cout << "x : " << x << std::endl;
  std::cout << "y : " << y << std::endl << std::endl;

  replace_CallByValue(x, y);
  std::cout << "Values of x and y after the function 'callByValue'." << std::endl;
  std::cout << "x : " << x << std::endl;
  std::cout << "y : " << y << std::endl << std::endl;

  replace_CallByPointer(&x, &y);
  std::cout << "Values of x and y after the function 'callByPointer'." << std::endl;
  std::cout << "x : " << x << std::endl;
  std::cout << "y : " << y << std::endl << std::endl;

  replace_CallByReference(x, y);
  std::cout << "Values of x and y after the function 'callByReference'." << std::endl;
  std::cout << "x : " << x << std::endl;
  std::cout << "y : " << y << std::endl;
  return 0;
}

// a and b are copies: the caller's x and y stay as they are. The exchange is
// lost when the function returns, which is the point of the lesson.
void replace_CallByValue(int& a, int& b) {
  int temp = a;
  a = b;     // NOLINT(clang-analyzer-deadcode.DeadStores)
  b = temp;  // NOLINT(clang-analyzer-deadcode.DeadStores)
}

void replace_CallByPointer(int* c, int* d) {
  int temp = *c;
  *c = *d;
  *d = temp;
}

void replace_CallByReference(int& e, int& f) {
  int temp = e;
  e = f;
  f = temp;
}
