// A prompt without a line end, then the key wait: the prompt must be on the
// terminal before the wait begins, because console::_getch flushes first.
#include <iostream>

#include "console/getch.h"

int main() {
  std::cout << "Press a key: ";
  const int key = console::_getch();
  std::cout << "\nkey " << key << '\n';
  return 0;
}
