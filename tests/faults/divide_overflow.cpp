// The smallest int divided by -1: its quotient is no int.
#include <climits>
#include <iostream>

int main() {
  int bolunen = INT_MIN;
  int bolen = -1;
  std::cout << bolunen / bolen << std::endl;
}
