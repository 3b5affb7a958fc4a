// A std::string's [] past its end.
#include <iostream>
#include <string>

int main() {
  std::string s = "abc";
  std::cout << s << std::endl;
  std::cout << s[10] << std::endl;
}
