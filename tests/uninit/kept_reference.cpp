// A reference into a vector kept across a push_back that moved its elements:
// the int it names is in memory the vector has given back.
#include <iostream>
#include <vector>

int main() {
  std::vector<int> puanlar{4, 5};
  int& ilk = puanlar[0];
  puanlar.push_back(6);
  std::cout << "ilk: " << ilk << '\n';
}
