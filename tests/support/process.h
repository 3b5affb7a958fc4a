// Running a program of the collection as a user would: given standard input,
// its standard output captured byte for byte, and how it ended.
#ifndef TESTS_SUPPORT_PROCESS_H
#define TESTS_SUPPORT_PROCESS_H

#include <string>
#include <utility>
#include <vector>

namespace support {

// Where the program's standard input comes from.
struct Stdin {
  enum class Kind { kText, kDevNull, kClosed, kOpenPipe };
  Kind kind = Kind::kDevNull;
  std::string text;

  static Stdin Text(std::string text) { return {Kind::kText, std::move(text)}; }
  static Stdin DevNull() { return {Kind::kDevNull, {}}; }
  static Stdin Closed() { return {Kind::kClosed, {}}; }
  // A pipe that nobody writes to and that stays open until the program ends,
  // like a script that starts the program and keeps its input.
  static Stdin OpenPipe() { return {Kind::kOpenPipe, {}}; }
};

// Where its standard output goes: captured, captured write by write (see
// Run::writes), a full device, or a pipe whose reader has already gone; or
// captured with its standard error in the same stream, for the messages of a
// compiler or a sanitizer.
enum class Stdout { kCapture, kCaptureWrites, kDevFull, kBrokenPipe, kCaptureWithErrors };

// How a program ended, and what it wrote.
struct Run {
  // What the program wrote. On Windows its text mode writes each line end as
  // CR LF: that pair is given here as "\n", and a line feed without its CR
  // (a fault there) as "[LF without CR]\n", so that it cannot pass.
  std::string output;
  // With Stdout::kCaptureWrites: the output as the program wrote it, one
  // piece for each write, so that flush points show.
  std::vector<std::string> writes;
  int exit_code = -1;  // -1 when it did not exit by itself
  int signal = 0;      // the signal that ended it, or 0
  bool timed_out = false;
};

// True where there is a full device for Stdout::kDevFull (/dev/full).
bool has_full_device();

// True where Stdout::kCaptureWrites can keep the writes apart: a pipe in
// packet mode, which Linux has.
bool can_capture_writes();

// The path of a program in the build tree; an absolute path stays as it is.
std::string program_path(const std::string& name);

// Runs the program `name` to its end. `environment` adds NAME=value entries to
// the test's own environment; `arguments` (no quotes in them) follow the
// program's path on its command line. A program that has not ended after 20
// seconds is killed and reported as timed out, so a hang fails instead of
// stalling.
Run run_program(const std::string& name, const Stdin& input = Stdin::DevNull(),
                Stdout output = Stdout::kCapture, const std::vector<std::string>& environment = {},
                const std::vector<std::string>& arguments = {});

// The value of the test's environment variable `name`, or "" when unset.
std::string environment_variable(const std::string& name);

// What a program's output means once its platform's text mode is undone (see
// Run::output); on POSIX the text as it is.
std::string from_text_mode(const std::string& raw);

// The test's environment with `extra` entries added (or replacing their names).
std::vector<std::string> environment_with(const std::vector<std::string>& extra);

// execve's form of an environment; the strings must outlive the result.
std::vector<char*> as_envp(std::vector<std::string>& environment);

}  // namespace support

#endif  // TESTS_SUPPORT_PROCESS_H
