// A function that returns a value reaches its end without a return.
#include <iostream>

int isaret(int x) {
  if (x > 0) {
    return 1;
  }
}

int main() { std::cout << isaret(-1) << std::endl; }
