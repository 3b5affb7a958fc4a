// What a terminal shows of a program's letters: Turkish text in UTF-8, a
// three-byte letter, a byte that is no part of UTF-8 (0xFC, a ü in the
// Turkish Windows console's code page 1254, as shape_family_2 writes it),
// and a line read back with its size in bytes.
#include <iostream>
#include <string>

int main() {
  std::cout << "Dörtgen alanı: 12\n";
  std::cout << "yok edici çalıştı ✓\n";
  std::cout << "D1 nesnesinin y\xFC"
               "ksekligi: 3\n";
  std::cout << "Adınız: ";
  std::string name;
  std::getline(std::cin, name);
  std::cout << "Merhaba " << name << ", " << name.size() << " bayt\n";
  return 0;
}
