// An exception thrown and caught.
#include <iostream>
#include <stdexcept>

int main() {
  try {
    throw std::runtime_error("boom");
  } catch (const std::exception& error) {
    std::cout << "caught: " << error.what() << std::endl;
  }
}
