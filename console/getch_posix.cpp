// The key wait on POSIX: one key from the terminal, without echo and without
// Enter, and the terminal left exactly as it was found.
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <iostream>

#include "console/getch.h"
#include "console/key_sequence.h"

namespace {

// The modes the terminal had before the wait, and the ones the wait uses.
// The signal handlers below read them, so they live here.
termios g_saved_modes{};
termios g_wait_modes{};

// Signals that end the program: during the wait they restore the terminal
// first, then end it as they would have anyway.
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr std::size_t kEndingSignalCount = sizeof kEndingSignals / sizeof kEndingSignals[0];

// How long the rest of a key press (an escape sequence, a multi-byte letter)
// may take to follow its first byte.
constexpr int kRestOfKeyMilliseconds = 100;

constexpr int kNoByte = -1;

void set_action(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

extern "C" {

// Restores the terminal, puts back the default action and raises the signal
// again: it is delivered as soon as this handler returns.
static void console_end_wait(int signal_number) {
  tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_modes);
  set_action(signal_number, SIG_DFL);
  raise(signal_number);
}

// Ctrl-Z: suspend with the terminal restored; once the program is resumed,
// take up the wait again.
static void console_suspend_wait(int signal_number) {
  const int saved_errno = errno;
  tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_modes);
  set_action(signal_number, SIG_DFL);
  sigset_t suspend{};
  sigemptyset(&suspend);
  sigaddset(&suspend, signal_number);
  sigprocmask(SIG_UNBLOCK, &suspend, nullptr);
  raise(signal_number);  // stops here until SIGCONT
  set_action(signal_number, console_suspend_wait);
  tcsetattr(STDIN_FILENO, TCSANOW, &g_wait_modes);
  errno = saved_errno;
}

}  // extern "C"

// Our handlers, installed for the wait only and only over the default action:
// a signal that the program's parent made it ignore stays ignored.
class WaitSignals {
 public:
  WaitSignals() {
    for (std::size_t i = 0; i < kEndingSignalCount; ++i) {
      ending_[i] = install(kEndingSignals[i], console_end_wait, previous_ending_[i]);
    }
    suspend_ = install(SIGTSTP, console_suspend_wait, previous_suspend_);
  }
  ~WaitSignals() {
    for (std::size_t i = 0; i < kEndingSignalCount; ++i) {
      if (ending_[i]) {
        sigaction(kEndingSignals[i], &previous_ending_[i], nullptr);
      }
    }
    if (suspend_) {
      sigaction(SIGTSTP, &previous_suspend_, nullptr);
    }
  }
  WaitSignals(const WaitSignals&) = delete;
  WaitSignals& operator=(const WaitSignals&) = delete;

 private:
  static bool install(int signal_number, void (*handler)(int), struct sigaction& previous) {
    if (sigaction(signal_number, nullptr, &previous) != 0 || previous.sa_handler != SIG_DFL) {
      return false;
    }
    set_action(signal_number, handler);
    return true;
  }

  struct sigaction previous_ending_[kEndingSignalCount] {};
  struct sigaction previous_suspend_ {};
  bool ending_[kEndingSignalCount] = {};
  bool suspend_ = false;
};

// Waits until standard input has a byte (or its end) to read, at most
// `timeout_ms` (-1: no limit). select, not poll: poll is unreliable on
// terminals on some systems (macOS). Returns select's answer: > 0 ready,
// 0 timed out, < 0 error.
int wait_for_input(int timeout_ms) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(STDIN_FILENO, &readable);
  timeval limit{};
  limit.tv_sec = timeout_ms / 1000;
  limit.tv_usec = static_cast<suseconds_t>((timeout_ms % 1000) * 1000);
  return select(STDIN_FILENO + 1, &readable, nullptr, nullptr, timeout_ms < 0 ? nullptr : &limit);
}

// One byte from standard input, waiting at most `timeout_ms` (-1: no limit).
// Interrupted waits and a non-blocking standard input are waited out.
int read_byte(int timeout_ms) {
  for (;;) {
    const int ready = wait_for_input(timeout_ms);
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0) {
      return kNoByte;
    }
    unsigned char byte = 0;
    const ssize_t count = read(STDIN_FILENO, &byte, 1);
    if (count == 1) {
      return byte;
    }
    if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
      continue;
    }
    return kNoByte;  // end of input or an error
  }
}

int read_key_from_terminal() {
  unsigned char key[16] = {};
  const int first = read_byte(-1);
  if (first == kNoByte) {
    return EOF;
  }
  key[0] = static_cast<unsigned char>(first);
  std::size_t length = 1;
  while (length < sizeof key && !console::key_complete(key, length)) {
    const int next = read_byte(kRestOfKeyMilliseconds);
    if (next == kNoByte) {
      break;
    }
    key[length++] = static_cast<unsigned char>(next);
  }
  return first;
}

// Not a terminal: one byte if one is there, and never a wait.
int read_byte_without_terminal() {
  if (wait_for_input(0) <= 0) {
    return EOF;
  }
  unsigned char byte = 0;
  return read(STDIN_FILENO, &byte, 1) == 1 ? byte : EOF;
}

}  // namespace

namespace console {

int _getch() {
  std::cout.flush();
  std::fflush(stdout);

  if (tcgetattr(STDIN_FILENO, &g_saved_modes) != 0) {
    return read_byte_without_terminal();
  }
  g_wait_modes = g_saved_modes;
  g_wait_modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  g_wait_modes.c_cc[VMIN] = 1;
  g_wait_modes.c_cc[VTIME] = 0;

  const WaitSignals signals;
  tcsetattr(STDIN_FILENO, TCSANOW, &g_wait_modes);
  const int key = read_key_from_terminal();
  tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_modes);
  return key;
}

}  // namespace console
