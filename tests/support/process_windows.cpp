// Running a program on Windows: CreateProcess, with pipes for its standard
// input and output, and no console, so that the console's own key wait finds
// no keyboard to wait for and returns at once.
#include <windows.h>

#include <stdexcept>
#include <thread>

#include "support/process.h"

namespace support {
namespace {

constexpr DWORD kDeadlineMilliseconds = 20000;

void fail(const char* what) {
  throw std::runtime_error(std::string(what) + " failed (error " + std::to_string(GetLastError()) +
                           ")");
}

void close_if_open(HANDLE& handle) {
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
  }
  handle = nullptr;
}

// A pipe whose one end, `child_end`, the program inherits.
void make_pipe(HANDLE& read_end, HANDLE& write_end, bool child_reads) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) {
    fail("CreatePipe");
  }
  SetHandleInformation(child_reads ? write_end : read_end, HANDLE_FLAG_INHERIT, 0);
}

// CreateProcess's form of an environment: NAME=value strings, each ended by a
// NUL, and one more NUL.
std::string environment_block(const std::vector<std::string>& environment) {
  std::string block;
  for (const std::string& entry : environment) {
    block += entry;
    block += '\0';
  }
  block += '\0';
  return block;
}

}  // namespace

bool has_full_device() { return false; }

bool can_capture_writes() { return false; }

Run run_program(const std::string& name, const Stdin& input, Stdout output,
                const std::vector<std::string>& environment,
                const std::vector<std::string>& arguments) {
  if (output == Stdout::kDevFull || output == Stdout::kCaptureWrites) {
    throw std::runtime_error("not available on Windows: skip the test first");
  }
  HANDLE in_read = nullptr;
  HANDLE in_write = nullptr;
  HANDLE out_read = nullptr;
  HANDLE out_write = nullptr;
  switch (input.kind) {
    case Stdin::Kind::kText:
    case Stdin::Kind::kOpenPipe:
      make_pipe(in_read, in_write, true);
      break;
    case Stdin::Kind::kDevNull: {
      SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
      in_read = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                            OPEN_EXISTING, 0, nullptr);
      if (in_read == INVALID_HANDLE_VALUE) {
        fail("opening NUL");
      }
      break;
    }
    case Stdin::Kind::kClosed:
      break;  // no standard input handle at all
  }
  make_pipe(out_read, out_write, false);
  if (output == Stdout::kBrokenPipe) {
    close_if_open(out_read);
  }

  const std::string path = program_path(name);
  std::string command_line = "\"" + path + "\"";
  for (const std::string& argument : arguments) {
    command_line += " \"" + argument + "\"";
  }
  const std::string env = environment_block(environment_with(environment));

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in_read;
  startup.hStdOutput = out_write;
  startup.hStdError =
      output == Stdout::kCaptureWithErrors ? out_write : GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(path.c_str(), command_line.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS,
                      const_cast<char*>(env.data()), nullptr, &startup, &process)) {
    fail(("CreateProcess of " + path).c_str());
  }
  CloseHandle(process.hThread);
  close_if_open(in_read);
  close_if_open(out_write);

  // The input is written and the output read on threads of their own, so that
  // neither can block the other; an open pipe is held, unwritten, to the end.
  std::thread writer;
  if (input.kind == Stdin::Kind::kText) {
    writer = std::thread([&in_write, &input] {
      std::size_t written = 0;
      while (written < input.text.size()) {
        DWORD count = 0;
        if (!WriteFile(in_write, input.text.data() + written,
                       static_cast<DWORD>(input.text.size() - written), &count, nullptr)) {
          break;  // the program has stopped reading
        }
        written += count;
      }
      close_if_open(in_write);
    });
  }
  std::string raw;
  std::thread reader;
  if (out_read != nullptr) {
    reader = std::thread([&out_read, &raw] {
      char buffer[4096];
      DWORD count = 0;
      while (ReadFile(out_read, buffer, static_cast<DWORD>(sizeof buffer), &count, nullptr) &&
             count > 0) {
        raw.append(buffer, count);
      }
    });
  }

  Run run;
  if (WaitForSingleObject(process.hProcess, kDeadlineMilliseconds) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, INFINITE);
    run.timed_out = true;
  }
  DWORD exit_code = 0;
  GetExitCodeProcess(process.hProcess, &exit_code);
  CloseHandle(process.hProcess);
  if (writer.joinable()) {
    writer.join();
  }
  if (reader.joinable()) {
    reader.join();
  }
  close_if_open(in_write);
  close_if_open(out_read);

  run.output = from_text_mode(raw);
  run.exit_code = run.timed_out ? -1 : static_cast<int>(exit_code);
  return run;
}

}  // namespace support
