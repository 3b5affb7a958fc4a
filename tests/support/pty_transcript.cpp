// pty_transcript [--ahead KEYS] PROGRAM [KEYS...]: runs PROGRAM on a
// pseudo-terminal with a user's usual modes in a UTF-8 locale (the browser's
// keys are UTF-8), and types each KEYS argument, byte for byte, as soon as
// the program waits for input; --ahead's keys are typed before it starts.
// Then it writes everything the terminal received (the program's output and
// the terminal's echo of the keys) to standard output, and "exit N" or
// "signal N" to standard error. It is the native build's side of the
// comparison with the lesson site's terminal.
//
// Linux only: it tells that the program waits from /proc.
#ifndef __linux__
#error "pty_transcript reads /proc: it is built on Linux only"
#endif

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "support/pty_session.h"

namespace {

struct Scheduling {
  char state = '?';              // R running, S waiting, Z ended, ...
  long voluntary_switches = -1;  // how often it has blocked so far
};

Scheduling scheduling(pid_t pid) {
  Scheduling now;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("State:", 0) == 0 && line.size() > 7) {
      now.state = line[line.find_first_not_of(" \t", 6)];
    } else if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
      now.voluntary_switches = std::stol(line.substr(24));
    }
  }
  return now;
}

// Waits until the program blocks (a read of the terminal, the key wait) after
// having blocked `switches` times, or ends; false after 20 seconds.
bool wait_until_waiting(support::PtySession& session, long switches) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < limit) {
    session.output();  // keep reading, so that its writes never block
    if (!session.running()) {
      return true;
    }
    const Scheduling now = scheduling(session.pid());
    if (now.state == 'S' && now.voluntary_switches > switches) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  support::PtySession::Options options;
  options.translate_newlines = true;
  options.utf8 = true;
  int first = 1;
  if (argc > 2 && std::string(argv[1]) == "--ahead") {
    options.typed_ahead = argv[2];
    first = 3;
  }
  if (argc <= first) {
    std::cerr << "usage: pty_transcript [--ahead KEYS] PROGRAM [KEYS...]\n";
    return 2;
  }
  support::PtySession session(argv[first], options);
  long switches = -1;
  for (int i = first + 1; i < argc; ++i) {
    if (!wait_until_waiting(session, switches)) {
      std::cerr << "timeout\n";
      return 1;
    }
    switches = scheduling(session.pid()).voluntary_switches;
    if (session.running()) {
      session.type(argv[i]);
    }
  }
  const std::string end = session.wait_for_end();
  std::cout << session.output() << std::flush;
  std::cerr << end << "\n";
  return end == "exit 0" ? 0 : 1;
}
