// A pointer read from an object after its delete, and used.
#include <iostream>

class Kutu {
 public:
  explicit Kutu(int d) : deger(new int(d)) {}
  Kutu(const Kutu&) = delete;
  Kutu& operator=(const Kutu&) = delete;
  ~Kutu() { delete deger; }
  int Deger() const { return *deger; }

 private:
  int* deger;
};

int main() {
  Kutu* k = new Kutu(5);
  std::cout << k->Deger() << std::endl;
  delete k;
  std::cout << k->Deger() << std::endl;
}
