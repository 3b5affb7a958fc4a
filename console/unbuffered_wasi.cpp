// Linked only into the page's traced builds (Trace): standard output without
// a buffer, so that every piece of output is written by the statement that
// makes it. With the console's line buffer, a prompt without a line end would
// be written by the read that flushes it, and Trace would show that line.
#include <cstdio>

namespace {

// Before every other start-up code of the program, the console layer's and
// the lesson's own, which might write.
[[gnu::constructor(101)]] void unbuffered_output() { std::setvbuf(stdout, nullptr, _IONBF, 0); }

}  // namespace
