// A block of 2,000,000,000 bytes, which a console gives.
#include <iostream>

int main() {
  char* p = new char[2'000'000'000];
  p[0] = 'a';
  std::cout << "ok " << p[0] << std::endl;
  delete[] p;
}
