// The key wait in a browser page (WebAssembly, WASI): the page's terminal
// supplies one key, taken without echo and without Enter. Standard input and
// output are WASI's own: the page answers each read with one line, edited and
// echoed as a terminal in canonical mode does, so std::cin needs nothing here.
#include <cstdio>
#include <iostream>

#include "console/getch.h"

// Provided by the page that runs the program: waits for one key press and
// returns its first byte, or -1 when there is none. The program is suspended
// while it waits, and the page goes on.
extern "C" __attribute__((import_module("console"), import_name("read_key"))) int
console_read_key();

namespace console {

int _getch() {
  std::cout.flush();
  std::fflush(stdout);
  return console_read_key();
}

}  // namespace console
