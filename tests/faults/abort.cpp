// abort(): a console ends the program with SIGABRT.
#include <cstdlib>
#include <iostream>

int main() {
  std::cout << "once" << std::endl;
  std::abort();
}
