// What the whole-program tests share: dialogues (input given, exact output
// expected) and the kinds of standard input that a program reading nothing
// must take in its stride.
#ifndef TESTS_PROGRAMS_PROGRAM_IO_H
#define TESTS_PROGRAMS_PROGRAM_IO_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/process.h"

struct Dialogue {
  const char* input;
  std::string output;
};

// The program's output for `input` on standard input; it must exit with 0.
inline std::string output_for(const char* program, const char* input,
                              const std::vector<std::string>& environment = {}) {
  const support::Run run = support::run_program(program, support::Stdin::Text(input),
                                                support::Stdout::kCapture, environment);
  EXPECT_EQ(run.exit_code, 0) << program << " with input \"" << input << "\"";
  return run.output;
}

struct NamedStdin {
  const char* name;
  support::Stdin input;
};

inline const NamedStdin kUnreadInputs[] = {
    {"DevNull", support::Stdin::DevNull()},
    {"Closed", support::Stdin::Closed()},
    {"EmptyPipe", support::Stdin::Text("")},
    {"PipeWithKey", support::Stdin::Text("k")},
    {"PipeWithLines", support::Stdin::Text("3 4\nsecond line\n")},
    {"OpenPipe", support::Stdin::OpenPipe()},
};

#endif  // TESTS_PROGRAMS_PROGRAM_IO_H
