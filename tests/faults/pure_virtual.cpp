// A pure virtual function called from the base's constructor.
#include <iostream>

struct Sekil {
  Sekil() { tanit(); }
  void tanit() { std::cout << alan() << std::endl; }
  virtual double alan() = 0;
  virtual ~Sekil() = default;
};

struct Kare : Sekil {
  double alan() override { return 4; }
};

int main() {
  Kare k;
  std::cout << k.alan() << std::endl;
}
