// The console's single-key read.
#ifndef CONSOLE_GETCH_H
#define CONSOLE_GETCH_H

#ifdef _WIN32
#include <conio.h>

namespace console {
using ::_getch;
}  // namespace console

#else

namespace console {

// Waits for one key press and returns its first byte, without echo and without
// waiting for Enter; returns EOF (-1) when no key can be read.
//
// On a terminal: pending output is flushed first, the terminal's modes are
// restored exactly before it returns, and every byte of the key press (an arrow
// key, a function key, a multi-byte letter) is consumed. A signal that ends the
// program during the wait restores the terminal first; Ctrl-Z suspends with the
// terminal restored and the wait goes on once the program is resumed.
// Anywhere else (a pipe, a file, /dev/null, a closed standard input) it takes
// one byte if one is there and never waits.
int _getch();

}  // namespace console

#endif
#endif  // CONSOLE_GETCH_H
