// std::stoi of a word: std::invalid_argument, which nothing catches.
#include <iostream>
#include <string>

int main() {
  std::cout << std::stoi("12") << std::endl;
  std::cout << std::stoi("on iki") << std::endl;
}
