// A sum past the largest int: undefined in C++, not a wrap.
#include <climits>
#include <iostream>

int main() {
  int x = INT_MAX;
  x = x + 1;
  std::cout << x << std::endl;
}
