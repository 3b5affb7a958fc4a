// The native benchmark: each program's start-to-exit cost for its lesson's
// sample input, against a floor measured in the same run. Instructions are
// counted under callgrind where valgrind is given (repeatable); wall time is
// the median of several runs. It prints a Markdown table and passes or fails
// nothing; it fails only when it cannot run.
//
//   bench_runner FLOOR LESSON_README... [--valgrind PATH] [--runs N]
#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/process.h"

namespace {

// A program and what it is given on standard input.
struct Subject {
  std::string label;
  std::string program;  // a name in the programs' folder, or a path
  support::Stdin input;
};

// The sample of a lesson's README.md, "$ [echo INPUT | ]build/default/bin/NAME",
// with the input that echo pipes in. A program that waits for a key gets one
// byte on a pipe: without a terminal the key wait takes it and goes on.
Subject read_lesson(const std::string& readme) {
  std::ifstream file(readme);
  if (!file) {
    throw std::runtime_error("cannot read " + readme);
  }
  const std::regex command(R"(\$ (?:echo (.*) \| )?build/default/bin/(\w+))");
  std::optional<Subject> sample;
  bool waits_for_key = false;
  std::string line;
  while (std::getline(file, line)) {
    std::smatch match;
    if (!sample && std::regex_match(line, match, command)) {
      const std::string name = match[2];
      sample = Subject{"`" + name + "`", name,
                       match[1].matched ? support::Stdin::Text(match[1].str() + "\n")
                                        : support::Stdin::DevNull()};
    }
    waits_for_key = waits_for_key || line.find("Waits for a key: yes") != std::string::npos;
  }
  if (!sample) {
    throw std::runtime_error("no sample in " + readme);
  }
  if (waits_for_key) {
    sample->input = support::Stdin::Text(sample->input.text + "k");
  }
  return *sample;
}

void check_ran(const support::Run& run, const std::string& program) {
  if (run.exit_code != 0) {
    throw std::runtime_error(program + " did not run to its end with status 0");
  }
}

// Wall time from start to exit of one run.
double milliseconds(const Subject& subject) {
  const auto start = std::chrono::steady_clock::now();
  const support::Run run = support::run_program(subject.program, subject.input);
  const auto end = std::chrono::steady_clock::now();
  check_ran(run, subject.program);
  return std::chrono::duration<double, std::milli>(end - start).count();
}

// The median wall time of each subject over `runs` rounds, after one round to
// warm the caches. Each round runs every subject once, so that the machine's
// ups and downs fall on the floor and the programs alike.
std::vector<double> median_milliseconds(const std::vector<Subject>& subjects, int runs) {
  std::vector<std::vector<double>> times(subjects.size());
  for (int round = 0; round <= runs; ++round) {
    for (std::size_t i = 0; i < subjects.size(); ++i) {
      const double time = milliseconds(subjects[i]);
      if (round > 0) {
        times[i].push_back(time);
      }
    }
  }
  std::vector<double> medians;
  for (auto& subject_times : times) {
    std::sort(subject_times.begin(), subject_times.end());
    medians.push_back(subject_times[subject_times.size() / 2]);
  }
  return medians;
}

// Instructions from start to exit, counted by callgrind: its file's summary.
long long callgrind_instructions(const std::string& valgrind, const Subject& subject) {
  const std::string path = support::program_path(subject.program);
  const std::string out_file = "callgrind.out." + std::filesystem::path(path).filename().string();
  const support::Run run =
      support::run_program(valgrind, subject.input, support::Stdout::kCapture, {},
                           {"--tool=callgrind", "-q", "--callgrind-out-file=" + out_file, path});
  check_ran(run, "valgrind " + subject.program);
  std::ifstream file(out_file);
  std::string line;
  while (std::getline(file, line)) {
    if (line.rfind("summary: ", 0) == 0) {
      return std::stoll(line.substr(9));
    }
  }
  throw std::runtime_error("no summary in " + out_file);
}

std::string fixed(double value, int digits) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(digits) << value;
  return text.str();
}

int run(int argc, char** argv) {
  std::vector<std::string> positional;
  std::string valgrind;
  int runs = 11;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--valgrind" && i + 1 < argc) {
      valgrind = argv[++i];
    } else if (argument == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::stoi(argv[++i]));
    } else {
      positional.push_back(argument);
    }
  }
  if (positional.size() < 2) {
    std::cerr << "usage: bench_runner FLOOR LESSON_README... [--valgrind PATH] [--runs N]\n";
    return 2;
  }

  std::vector<Subject> subjects = {{R"(floor: `std::cout << "x\n";`)",
                                    std::filesystem::absolute(positional[0]).string(),
                                    support::Stdin::DevNull()}};
  for (std::size_t i = 1; i < positional.size(); ++i) {
    subjects.push_back(read_lesson(positional[i]));
  }
  std::vector<std::optional<long long>> instructions(subjects.size());
  if (!valgrind.empty()) {
    for (std::size_t i = 0; i < subjects.size(); ++i) {
      instructions[i] = callgrind_instructions(valgrind, subjects[i]);
    }
  }
  const std::vector<double> times = median_milliseconds(subjects, runs);

  std::cout << "Start-to-exit cost of each program for its lesson's sample input, against the\n"
               "floor: a program that writes one line, built and linked as the programs are.\n\n";
  const std::string time_heading = "wall ms (median of " + std::to_string(runs) + ")";
  if (valgrind.empty()) {
    std::cout << "valgrind not found: no instruction counts, wall times only.\n\n"
              << "| program | " << time_heading << " | ratio |\n|---|---:|---:|\n";
  } else {
    std::cout << "| program | instructions | ratio | " << time_heading
              << " | ratio |\n|---|---:|---:|---:|---:|\n";
  }
  // The floor is the first subject.
  for (std::size_t i = 0; i < subjects.size(); ++i) {
    std::cout << "| " << subjects[i].label << " | ";
    if (instructions[i]) {
      const double ratio =
          static_cast<double>(*instructions[i]) / static_cast<double>(*instructions[0]);
      std::cout << *instructions[i] << " | " << fixed(ratio, 2) << " | ";
    }
    std::cout << fixed(times[i], 2) << " | " << fixed(times[i] / times[0], 2) << " |\n";
  }
  std::cout << "\ngoal: at most 1.10 of the floor\n\n"
            << (valgrind.empty() ? "" : "instructions: callgrind, one run each\n")
            << "wall time: the median of " << runs
            << " rounds of one run each, input and output through pipes\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << "benchmark cannot run: " << error.what() << "\n";
    return 1;
  }
}
