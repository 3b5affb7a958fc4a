// Running a program on POSIX: fork and exec, with pipes for its standard
// input and output.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <stdexcept>

#include "support/process.h"

namespace support {
namespace {

// Starts a program in a forked child and serves its standard input and output from one poll loop,
// so that neither side stalls on a full pipe. run_program prepares pipes, path, environment and
// arguments before the fork, then feeds and reads until both of its pipe ends are closed, and last
// collects the exit status. One deadline, set after the fork, covers the loop and the wait.
// Failures of the set-up calls that are checked throw through fail.
constexpr auto kDeadline = std::chrono::seconds(20);

// At most one write of a packet-mode pipe comes back from one read.
constexpr std::size_t kPacketSize = 4096;

void fail(const char* what) { throw std::runtime_error(std::string(what) + " failed"); }

// The -1 marks the end as finished for the poll loop and makes a second call do nothing.
void close_if_open(int& fd) {
  if (fd >= 0) {
    close(fd);
    fd = -1;
  }
}

// Without the flag the program would inherit the pipe's other end, and could hold its own input
// open. Copies made by dup2 do not carry the flag, so the standard streams survive execve.
void close_on_exec(int fd) { fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC); }

void make_pipe(int fds[2], bool packets) {
#ifdef __linux__
  if (packets) {
    // With O_DIRECT each write of up to PIPE_BUF bytes is a packet of its own, so one read does
    // not merge two writes.
    if (pipe2(fds, O_CLOEXEC | O_DIRECT) != 0) {
      fail("pipe2");
    }
    return;
  }
#else
  (void)packets;
#endif
  if (pipe(fds) != 0) {
    fail("pipe");
  }
  close_on_exec(fds[0]);
  close_on_exec(fds[1]);
}

}  // namespace

bool has_full_device() { return access("/dev/full", W_OK) == 0; }

bool can_capture_writes() {
#ifdef __linux__
  return true;
#else
  return false;
#endif
}

Run run_program(const std::string& name, const Stdin& input, Stdout output,
                const std::vector<std::string>& environment,
                const std::vector<std::string>& arguments) {
  signal(SIGPIPE, SIG_IGN);  // a program may leave its input unread

  const bool input_pipe = input.kind == Stdin::Kind::kText || input.kind == Stdin::Kind::kOpenPipe;
  const bool writes = output == Stdout::kCaptureWrites;
  if (writes && !can_capture_writes()) {
    fail("capturing write by write");
  }
  int in_pipe[2] = {-1, -1};
  int out_pipe[2] = {-1, -1};
  if (input_pipe) {
    make_pipe(in_pipe, false);
  }
  if (output != Stdout::kDevFull) {
    make_pipe(out_pipe, writes);
  }
  if (output == Stdout::kBrokenPipe) {
    // The reader goes before the fork, so the program's first write already finds the pipe broken.
    close_if_open(out_pipe[0]);
  }
  const int dev_null = open("/dev/null", O_RDONLY);
  const int dev_full = output == Stdout::kDevFull ? open("/dev/full", O_WRONLY) : -1;
  if (dev_null >= 0) {
    close_on_exec(dev_null);
  }
  if (dev_full >= 0) {
    close_on_exec(dev_full);
  } else if (output == Stdout::kDevFull) {
    fail("opening /dev/full");
  }

  std::string path = program_path(name);
  std::vector<std::string> env = environment_with(environment);
  std::vector<char*> envp = as_envp(env);
  // execve takes char*, so the const arguments are copied into writable strings that live as long
  // as argv points to them.
  std::vector<std::string> args = arguments;
  std::vector<char*> argv = {path.data()};
  for (auto& argument : args) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);

  const pid_t child = fork();
  if (child < 0) {
    fail("fork");
  }
  if (child == 0) {
    // As a shell starts it: a write to a closed pipe would end it, unless the
    // program itself says otherwise.
    signal(SIGPIPE, SIG_DFL);
    switch (input.kind) {
      case Stdin::Kind::kText:
      case Stdin::Kind::kOpenPipe:
        dup2(in_pipe[0], STDIN_FILENO);
        break;
      case Stdin::Kind::kDevNull:
        dup2(dev_null, STDIN_FILENO);
        break;
      case Stdin::Kind::kClosed:
        close(STDIN_FILENO);
        break;
    }
    dup2(output == Stdout::kDevFull ? dev_full : out_pipe[1], STDOUT_FILENO);
    if (output == Stdout::kCaptureWithErrors) {
      dup2(out_pipe[1], STDERR_FILENO);
    }
    execve(path.c_str(), argv.data(), envp.data());
    // Reached only when execve fails. 127 is the shell's code for a command not found, and _exit
    // skips the exit handlers and stream buffers inherited from the test.
    _exit(127);
  }

  if (dev_null >= 0) {
    close(dev_null);
  }
  if (dev_full >= 0) {
    close(dev_full);
  }
  close_if_open(in_pipe[0]);
  // While the parent held this write end, reading the output would never reach end of file.
  close_if_open(out_pipe[1]);

  // An open pipe is held, unwritten, until the program has ended.
  int held_input = -1;
  if (input.kind == Stdin::Kind::kOpenPipe) {
    held_input = in_pipe[1];
    in_pipe[1] = -1;
  }
  if (in_pipe[1] >= 0) {
    // A blocking write of a long text could stall here while the program itself is stalled on
    // output nobody reads.
    fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);
  }

  Run run;
  std::size_t written = 0;
  if (input.kind == Stdin::Kind::kText && input.text.empty()) {
    close_if_open(in_pipe[1]);
  }
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  while (in_pipe[1] >= 0 || out_pipe[0] >= 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      run.timed_out = true;
      break;
    }
    // poll skips negative descriptors, so a closed side needs no case of its own. The 100 ms limit
    // brings the deadline check round even when the program is silent.
    pollfd fds[2] = {{in_pipe[1], POLLOUT, 0}, {out_pipe[0], POLLIN, 0}};
    if (poll(fds, 2, 100) < 0 && errno != EINTR) {
      fail("poll");
    }
    if (in_pipe[1] >= 0 && fds[0].revents != 0) {
      const ssize_t count =
          write(in_pipe[1], input.text.data() + written, input.text.size() - written);
      if (count > 0) {
        written += static_cast<std::size_t>(count);
      }
      // After a partial write, say 4 of 10 bytes, the next turn sends the other 6. EAGAIN just
      // retries, while EPIPE from a program that closed its input ends the feeding.
      if ((count < 0 && errno != EAGAIN) || written == input.text.size()) {
        close_if_open(in_pipe[1]);
      }
    }
    if (out_pipe[0] >= 0 && fds[1].revents != 0) {
      char buffer[kPacketSize];
      const ssize_t count = read(out_pipe[0], buffer, sizeof buffer);
      if (count > 0) {
        run.output.append(buffer, static_cast<std::size_t>(count));
        if (writes) {
          run.writes.emplace_back(buffer, static_cast<std::size_t>(count));
        }
      } else if (count == 0 || errno != EINTR) {
        close_if_open(out_pipe[0]);
      }
    }
    if (output == Stdout::kBrokenPipe && in_pipe[1] < 0) {
      break;  // nothing to read: just wait for the end
    }
  }
  close_if_open(in_pipe[1]);
  close_if_open(out_pipe[0]);

  // The same deadline holds while waiting for the end, when nothing was left
  // to read or write (output to /dev/full or a broken pipe).
  int status = 0;
  for (;;) {
    // WNOHANG returns at once, so a program that closed its output but runs on still meets the
    // deadline.
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) {
      break;
    }
    if (done < 0 && errno != EINTR) {
      fail("waitpid");
    }
    // The flag keeps the kill to one time; the loop goes on until the killed child has been
    // reaped.
    if (!run.timed_out && std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      run.timed_out = true;
    }
    poll(nullptr, 0, 5);
  }
  close_if_open(held_input);
  // After a kill at the deadline exit_code stays -1 and signal holds SIGKILL.
  if (WIFEXITED(status)) {
    run.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    run.signal = WTERMSIG(status);
  }
  return run;
}

}  // namespace support
