#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace support {
namespace {

constexpr auto kDeadline = std::chrono::seconds(20);

void fail(const char* what) { throw std::runtime_error(std::string(what) + " failed"); }

void close_if_open(int& fd) {
  if (fd >= 0) {
    close(fd);
    fd = -1;
  }
}

}  // namespace

std::string program_path(const std::string& name) { return std::string(PROGRAM_DIR) + "/" + name; }

std::vector<std::string> environment_with(const std::vector<std::string>& extra) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    bool replaced = false;
    for (const auto& added : extra) {
      replaced =
          replaced || text.compare(0, added.find('=') + 1, added, 0, added.find('=') + 1) == 0;
    }
    if (!replaced) {
      result.push_back(text);
    }
  }
  result.insert(result.end(), extra.begin(), extra.end());
  return result;
}

std::vector<char*> as_envp(std::vector<std::string>& environment) {
  std::vector<char*> envp;
  envp.reserve(environment.size() + 1);
  for (auto& entry : environment) {
    envp.push_back(entry.data());
  }
  envp.push_back(nullptr);
  return envp;
}

Run run_program(const std::string& name, const Stdin& input, Stdout output,
                const std::vector<std::string>& environment) {
  signal(SIGPIPE, SIG_IGN);  // a program may leave its input unread

  int in_pipe[2] = {-1, -1};
  int out_pipe[2] = {-1, -1};
  if (input.kind == Stdin::Kind::kText && pipe2(in_pipe, O_CLOEXEC) != 0) {
    fail("pipe");
  }
  if (output != Stdout::kDevFull && pipe2(out_pipe, O_CLOEXEC) != 0) {
    fail("pipe");
  }
  if (output == Stdout::kBrokenPipe) {
    close_if_open(out_pipe[0]);
  }
  const int dev_null = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int dev_full = open("/dev/full", O_WRONLY | O_CLOEXEC);

  std::string path = program_path(name);
  std::vector<std::string> env = environment_with(environment);
  std::vector<char*> envp = as_envp(env);
  char* argv[] = {path.data(), nullptr};

  const pid_t child = fork();
  if (child < 0) {
    fail("fork");
  }
  if (child == 0) {
    switch (input.kind) {
      case Stdin::Kind::kText:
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
    execve(path.c_str(), argv, envp.data());
    _exit(127);
  }

  close(dev_null);
  close(dev_full);
  close_if_open(in_pipe[0]);
  close_if_open(out_pipe[1]);
  if (in_pipe[1] >= 0) {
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
      if ((count < 0 && errno != EAGAIN) || written == input.text.size()) {
        close_if_open(in_pipe[1]);
      }
    }
    if (out_pipe[0] >= 0 && fds[1].revents != 0) {
      char buffer[4096];
      const ssize_t count = read(out_pipe[0], buffer, sizeof buffer);
      if (count > 0) {
        run.output.append(buffer, static_cast<std::size_t>(count));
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
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) {
      break;
    }
    if (done < 0 && errno != EINTR) {
      fail("waitpid");
    }
    if (!run.timed_out && std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      run.timed_out = true;
    }
    poll(nullptr, 0, 5);
  }
  if (WIFEXITED(status)) {
    run.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    run.signal = WTERMSIG(status);
  }
  return run;
}

}  // namespace support
