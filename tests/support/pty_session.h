// A program started on a real pseudo-terminal, as on a user's console: the
// test reads what it writes, types keys, sends signals and reads the
// terminal's modes.
#ifndef TESTS_SUPPORT_PTY_SESSION_H
#define TESTS_SUPPORT_PTY_SESSION_H

#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <string>

namespace support {

// True when two sets of terminal modes are the same in every flag and
// control character.
bool same_modes(const termios& a, const termios& b);

class PtySession {
 public:
  struct Options {
    bool nonblocking_stdin = false;  // the terminal left non-blocking by someone else
    // Start the program as a job of a small shell that owns the terminal, so
    // that Ctrl-Z can stop it (a session leader's own group cannot be stopped).
    bool job_control = false;
    // Keep the terminal's usual newline to CR LF on output, as a user's
    // terminal has it, instead of passing the program's bytes on as they are.
    bool translate_newlines = false;
    // IUTF8, as a terminal in a UTF-8 locale has it: Backspace erases a whole
    // UTF-8 character, not its last byte.
    bool utf8 = false;
    // Keys typed before the program starts, echoed at once: the program finds
    // them waiting at its first read. Each key must echo at least one byte
    // (letters, digits, Enter), for the session waits for that echo.
    std::string typed_ahead{};
  };

  // Starts the program `name` as the controlling process of a new terminal.
  // The terminal has its usual modes, except that output is passed on as it is
  // written (no newline to CR LF, unless translate_newlines), so the bytes read
  // are the program's own.
  explicit PtySession(const std::string& name, const Options& options);
  explicit PtySession(const std::string& name) : PtySession(name, Options{}) {}
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Waits until the terminal is in single-key modes (no echo, no line
  // editing), reading output meanwhile; false if that does not happen within
  // 20 seconds.
  bool wait_for_key_wait();

  // Everything the program has written so far; waits up to 20 seconds for at
  // least `count` bytes.
  const std::string& output(std::size_t count = 0);

  // Types bytes on the keyboard.
  void type(const std::string& keys);

  void send_signal(int signal_number) const;

  // Waits for the program to end (20 seconds at most, then kills it) and reads
  // the rest of its output. The result is "exit N", "signal N" or "timeout".
  std::string wait_for_end();

  bool running() const;

  // The program's process.
  pid_t pid() const { return child_; }

  // The terminal's foreground process group: the program's.
  pid_t foreground_group() const;

  // True while the program is stopped (Ctrl-Z); waits up to 20 seconds for it.
  bool wait_until_stopped() const;

  // The terminal's modes now, and before the program started.
  termios modes() const;
  const termios& modes_before() const { return before_; }

  // After the end: how many typed bytes nobody read. Leaves the terminal in
  // raw modes, so compare modes before calling it.
  std::size_t unread_input() const;

 private:
  void read_available();

  int master_ = -1;
  int slave_ = -1;
  int stops_ = -1;  // with job control: a byte arrives for each stop
  pid_t child_ = -1;
  bool ended_ = false;
  termios before_{};
  std::string output_;
};

}  // namespace support

#endif  // TESTS_SUPPORT_PTY_SESSION_H
