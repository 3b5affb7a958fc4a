// An object deleted twice whose destructor deletes its member.
#include <iostream>

class D {
 public:
  D() : p(new int(1)) {}
  D(const D&) = delete;
  D& operator=(const D&) = delete;
  ~D() {
    std::cout << "gone" << std::endl;
    delete p;
  }

 private:
  int* p;
};

int main() {
  D* d = new D;
  delete d;
  delete d;
  std::cout << "after" << std::endl;
}
