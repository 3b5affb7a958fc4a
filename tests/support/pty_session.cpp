/*
 * Runs a program on a new pseudo-terminal and drives it from the master end. The constructor sets
 * the terminal's modes through the slave, then forks a child that starts a session, takes the
 * terminal and executes the program, directly or as a job beneath it. The other methods poll
 * against a 20-second deadline and gather what arrives in `output_`. The slave stays open here
 * too, so modes and unread input can be examined after the program ends. `ended_` records that the
 * child has been reaped, after which its pid must not be signalled.
 */
#include "support/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "support/process.h"

namespace support {
namespace {

constexpr auto kDeadline = std::chrono::seconds(20);
constexpr int kPollMilliseconds = 5;

std::chrono::steady_clock::time_point deadline() {
  return std::chrono::steady_clock::now() + kDeadline;
}

bool past(std::chrono::steady_clock::time_point limit) {
  return std::chrono::steady_clock::now() > limit;
}

void close_on_exec(int fd) { fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC); }

// A new pseudo-terminal, by POSIX's calls alone: master and slave, neither of
// them the caller's controlling terminal yet.
void open_terminal(int& master, int& slave) {
  master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    throw std::runtime_error("posix_openpt failed");
  }
  const char* name = ptsname(master);
  slave = name != nullptr ? open(name, O_RDWR | O_NOCTTY) : -1;
  if (slave < 0) {
    throw std::runtime_error("opening the slave terminal failed");
  }
}

// In the session leader: starts the program in a process group of its own, in
// the terminal's foreground, and ends as the program ends, like a shell
// running one job. A stopped job is left stopped until someone continues it;
// each stop is reported on `stops` with one byte.
[[noreturn]] void run_as_job(const std::string& path, char** argv, char** envp, int stops) {
  // This pipe holds the job back until it owns the terminal; otherwise it could read the terminal
  // from a background group and be stopped by SIGTTIN.
  int ready[2];
  if (pipe(ready) != 0) {
    _exit(126);
  }
  const pid_t job = fork();
  if (job == 0) {
    setpgid(0, 0);
    char go = 0;
    // With its own copy of the write end closed, the job reads end-of-file if the leader dies,
    // instead of waiting for ever.
    close(ready[1]);
    if (read(ready[0], &go, 1) != 1) {  // until the job owns the terminal
      _exit(126);
    }
    execve(path.c_str(), argv, envp);
    _exit(127);
  }
  // Set on both sides of the fork: whichever process runs first, the group exists before tcsetpgrp
  // names it.
  setpgid(job, job);
  // Ignored only after the fork, because an ignored signal stays ignored across execve and the job
  // would inherit that.
  signal(SIGTTOU, SIG_IGN);
  tcsetpgrp(STDIN_FILENO, job);
  close(ready[0]);
  if (write(ready[1], "g", 1) != 1) {
    _exit(126);
  }
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(job, &status, WUNTRACED);
    if (done < 0 && errno == EINTR) {
      continue;
    }
    if (done == job && WIFSTOPPED(status)) {
      if (write(stops, "T", 1) != 1) {
        _exit(126);
      }
      continue;
    }
    break;
  }
  // The leader dies of the job's own signal, so wait_for_end sees the same status: a job killed by
  // signal 2 gives "signal 2", and one that exits with 3 gives "exit 3".
  if (WIFSIGNALED(status)) {
    signal(WTERMSIG(status), SIG_DFL);
    kill(getpid(), WTERMSIG(status));
  }
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 125);
}

}  // namespace

bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

PtySession::PtySession(const std::string& name, const Options& options) {
  open_terminal(master_, slave_);
  int stops_writer = -1;
  close_on_exec(master_);
  close_on_exec(slave_);
  // read_available drains until a read fails, so a blocking master would hang it once the terminal
  // is empty.
  fcntl(master_, F_SETFL, O_NONBLOCK);
  if (options.job_control) {
    int stops[2];
    if (pipe(stops) != 0) {
      throw std::runtime_error("pipe failed");
    }
    close_on_exec(stops[0]);
    close_on_exec(stops[1]);
    stops_ = stops[0];
    stops_writer = stops[1];
  }
  termios modes{};
  tcgetattr(slave_, &modes);
  if (!options.translate_newlines) {
    modes.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
  }
  if (options.utf8) {
    modes.c_iflag |= IUTF8;
  }
  tcsetattr(slave_, TCSANOW, &modes);
  // Read back after the adjustments above, so that a later comparison shows only what the program
  // changed.
  tcgetattr(slave_, &before_);
  if (!options.typed_ahead.empty()) {
    type(options.typed_ahead);
    output(options.typed_ahead.size());  // its echo, before the program writes
  }
  if (options.nonblocking_stdin) {
    fcntl(slave_, F_SETFL, O_NONBLOCK);  // shared with the program's descriptors
  }

  // Built before the fork; `argv` and `envp` point into these strings, which must live until
  // execve.
  std::string path = program_path(name);
  std::vector<std::string> env = environment_with({});
  std::vector<char*> envp = as_envp(env);
  char* argv[] = {path.data(), nullptr};

  child_ = fork();
  if (child_ < 0) {
    throw std::runtime_error("fork failed");
  }
  if (child_ == 0) {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);  // SIGQUIT would leave a core file
    signal(SIGPIPE, SIG_DFL);          // as a shell would start it
    // Only a session leader without a controlling terminal can acquire one, so this comes before
    // the ioctl.
    setsid();
#ifdef TIOCSCTTY
    ioctl(slave_, TIOCSCTTY, 0);
#else
    close(open(ptsname(master_), O_RDWR));  // the first terminal a leader opens
#endif
    // Standard error is not redirected, so messages written there do not appear in `output_`. The
    // copies dup2 makes lack close-on-exec and survive execve.
    dup2(slave_, STDIN_FILENO);
    dup2(slave_, STDOUT_FILENO);
    if (options.job_control) {
      run_as_job(path, argv, envp.data(), stops_writer);
    }
    execve(path.c_str(), argv, envp.data());
    _exit(127);
  }
  // Once this copy is closed, the leader holds the last write end, and its death shows as
  // end-of-file in wait_until_stopped.
  if (stops_writer >= 0) {
    close(stops_writer);
  }
}

PtySession::~PtySession() {
  if (!ended_) {
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  close(master_);
  close(slave_);
  if (stops_ >= 0) {
    close(stops_);
  }
}

void PtySession::read_available() {
  char buffer[4096];
  for (;;) {
    const ssize_t count = read(master_, buffer, sizeof buffer);
    if (count <= 0) {
      return;
    }
    output_.append(buffer, static_cast<std::size_t>(count));
  }
}

bool PtySession::wait_for_key_wait() {
  const auto limit = deadline();
  for (;;) {
    read_available();
    const termios now = modes();
    // Both flags must be off: a password prompt that clears ECHO but keeps ICANON does not count.
    if ((now.c_lflag & (ICANON | ECHO)) == 0) {
      return true;
    }
    if (past(limit) || !running()) {
      return false;
    }
    pollfd fd{master_, POLLIN, 0};
    poll(&fd, 1, kPollMilliseconds);
  }
}

const std::string& PtySession::output(std::size_t count) {
  const auto limit = deadline();
  read_available();
  // At the deadline the text may still be shorter than `count`; callers must check what they got.
  while (output_.size() < count && !past(limit)) {
    pollfd fd{master_, POLLIN, 0};
    poll(&fd, 1, kPollMilliseconds);
    read_available();
  }
  return output_;
}

void PtySession::type(const std::string& keys) {
  // The master is non-blocking, so a full input queue gives a short or failed write, which is
  // reported rather than retried.
  if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
    throw std::runtime_error("typing failed");
  }
}

// Under job control `child_` is the session leader, not the job it started.
void PtySession::send_signal(int signal_number) const { kill(child_, signal_number); }

bool PtySession::running() const {
  if (ended_) {
    return false;
  }
  siginfo_t info{};
  // WNOWAIT leaves an ended child unreaped, so wait_for_end can still collect its status. With
  // WNOHANG, a zero si_pid means nothing has ended yet.
  return waitid(P_PID, static_cast<id_t>(child_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == 0;
}

std::string PtySession::wait_for_end() {
  const auto limit = deadline();
  int status = 0;
  pid_t done = 0;
  // Output is drained while waiting, since a program blocked on a full terminal would never end.
  while ((done = waitpid(child_, &status, WNOHANG)) == 0 && !past(limit)) {
    pollfd fd{master_, POLLIN, 0};
    poll(&fd, 1, kPollMilliseconds);
    read_available();
  }
  if (done == 0) {
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
    ended_ = true;
    return "timeout";
  }
  ended_ = true;
  // Picks up bytes written between the last read in the loop and the exit.
  read_available();
  if (WIFEXITED(status)) {
    return "exit " + std::to_string(WEXITSTATUS(status));
  }
  return "signal " + std::to_string(WTERMSIG(status));
}

pid_t PtySession::foreground_group() const { return tcgetpgrp(master_); }

bool PtySession::wait_until_stopped() const {
  if (stops_ < 0) {
    return false;  // only a job can be stopped
  }
  const auto limit = deadline();
  while (!past(limit)) {
    pollfd fd{stops_, POLLIN, 0};
    if (poll(&fd, 1, kPollMilliseconds) > 0) {
      char stop = 0;
      // Takes one byte, so each successful call accounts for one stop; end-of-file yields false.
      return read(stops_, &stop, 1) == 1;
    }
  }
  return false;
}

termios PtySession::modes() const {
  termios now{};
  tcgetattr(slave_, &now);
  return now;
}

std::size_t PtySession::unread_input() const {
  // In canonical mode the terminal counts only finished lines, so look at the
  // raw queue: read whatever is left without waiting.
  termios raw = modes();
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  tcsetattr(slave_, TCSANOW, &raw);
  std::size_t unread = 0;
  char buffer[256];
  ssize_t count = 0;
  // Reading consumes the input: 300 waiting bytes count as 256 + 44, and a second call would
  // return 0.
  while ((count = read(slave_, buffer, sizeof buffer)) > 0) {
    unread += static_cast<std::size_t>(count);
  }
  return unread;
}

}  // namespace support
