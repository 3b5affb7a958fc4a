// delete through a base class whose destructor is not virtual.
#include <iostream>

struct Ucgen {
  int taban = 1;
  ~Ucgen() { std::cout << "~Ucgen" << std::endl; }
};

struct Kare : Ucgen {
  int kenar[4] = {1, 2, 3, 4};
};

int main() {
  Ucgen* p = new Kare;
  delete p;
}
