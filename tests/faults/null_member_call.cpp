// A member function called through a null pointer.
#include <iostream>

class Dortgen {
 public:
  int Alan() const { return en * boy; }

 private:
  int en = 3;
  int boy = 4;
};

int main() {
  Dortgen* d = nullptr;
  std::cout << d->Alan() << std::endl;
}
