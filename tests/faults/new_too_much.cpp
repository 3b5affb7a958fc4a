// Two blocks of 2,000,000,000 bytes: more than the page gives a program.
#include <iostream>

int main() {
  char* p = new char[2'000'000'000];
  char* q = new char[2'000'000'000];
  std::cout << "ok" << (p != q) << std::endl;
  delete[] q;
  delete[] p;
}
