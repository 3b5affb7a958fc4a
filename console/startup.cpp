// Start-up of every program of the collection, before main: the console's
// conventions for its streams.
#include <csignal>
#include <iostream>

#include "console/streams.h"

namespace {

struct ConsoleStartup {
  ConsoleStartup() {
#ifdef SIGPIPE
    // A console program carries on when its reader goes away: a write to a
    // closed pipe fails like any other failed write instead of killing it.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    console::use_three_digit_exponents(std::cout);
  }
};

const ConsoleStartup startup;

}  // namespace
