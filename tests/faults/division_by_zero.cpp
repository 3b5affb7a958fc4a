// An integer divided by zero.
#include <iostream>

int main() {
  int a = 7;
  int b = 0;
  std::cout << a / b << std::endl;
}
