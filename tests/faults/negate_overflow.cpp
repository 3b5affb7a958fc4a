// The negation of the smallest int, which has no positive int.
#include <climits>
#include <iostream>

int main() {
  int x = INT_MIN;
  std::cout << -x << std::endl;
}
