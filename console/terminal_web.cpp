// The console in a browser page (Emscripten): the page's terminal supplies
// the key wait and the lines that standard input reads, edited and echoed as
// on a console. While the program waits, it is suspended (Asyncify) and the
// page goes on; the page's answer resumes it.
#include <emscripten.h>

#include <cstdio>
#include <iostream>
#include <streambuf>

#include "console/getch.h"

namespace {

// How many bytes one line may hold, its '\n' included; the page's line
// editing stops taking characters there, as a terminal's does.
constexpr int kLineBytes = 4096;

// The learner's next line, '\n' included, copied to `buffer`; 0 at the end of
// input (Ctrl-D on an empty line).
EM_ASYNC_JS(int, console_web_read_line, (char* buffer, int size), {
  const bytes = await Module.consoleReadLine();
  const count = Math.min(bytes.length, size);
  HEAPU8.set(bytes.subarray(0, count), buffer);
  return count;
});

// The first byte of the next key, taken without echo; -1 when there is none.
EM_ASYNC_JS(int, console_web_read_key, (), { return await Module.consoleReadKey(); });

// Standard input's buffer: one line of the terminal at a time.
class TerminalInput : public std::streambuf {
 protected:
  int_type underflow() override {
    if (gptr() == egptr()) {
      const int count = console_web_read_line(line_, kLineBytes);
      if (count <= 0) {
        return traits_type::eof();
      }
      setg(line_, line_, line_ + count);
    }
    return traits_type::to_int_type(*gptr());
  }

 private:
  char line_[kLineBytes] = {};
};

TerminalInput g_terminal_input;

struct TerminalStartup {
  TerminalStartup() { std::cin.rdbuf(&g_terminal_input); }
};

const TerminalStartup startup;

}  // namespace

namespace console {

int _getch() {
  std::cout.flush();
  std::fflush(stdout);
  return console_web_read_key();
}

}  // namespace console
