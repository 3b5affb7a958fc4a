// std::vector::at out of range: std::out_of_range, which nothing catches.
#include <iostream>
#include <string>
#include <vector>

int main() {
  std::vector<std::string> v{"bir", "iki", "uc"};
  std::cout << v.at(1) << std::endl;
  std::cout << v.at(5) << std::endl;
}
