// The checked Try it tasks against the native build: each task's check, as
// its lesson's README.md writes it (web/tools/tasks.mjs reads the same form
// for the lesson page), holds for its solution (try/NAME.diff beside the
// lesson, applied to its files and built as try_checked_LESSON_NAME), and
// fails for the lesson's own program, so that no check passes by itself. The
// page judges the same check in the browser (web/site/task-check.js).
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"

namespace {

struct CheckedTask {
  const char* folder;    // the lesson's folder, from the top of the repository
  const char* lesson;    // its program
  const char* name;      // the check block's name, and its solution's in try/NAME.diff
  const char* solution;  // the solution's program
  bool refused;          // its check expects a compile error
};

std::ostream& operator<<(std::ostream& out, const CheckedTask& task) {
  return out << task.lesson << " " << task.name;
}

const CheckedTask kTasks[] = {
#include "checked_tasks.inc"
};

// A line that the output must have: the line itself, or a pattern it matches.
struct Wanted {
  std::string text;
  bool pattern = false;
};

// A check block, as the README writes it.
struct Check {
  std::string input;  // what is typed: each line with its Enter, each key
  std::vector<Wanted> has;
  std::vector<std::string> unwanted;
  bool whole = false;  // `out` lines: the whole output
  std::vector<std::string> out;
  int exit = 0;
  // `stops`: the fault the page stops the program with, in its words; here,
  // only that the program does not end by itself with a status of 0.
  std::string stops;
  // What a native run cannot see, by its keys: where the key wait comes
  // (`key after`, its key given on standard input), what it draws over runs
  // with the clock moved on (`draws`), the objects and the syntax tree
  // (`made`, `uses`...). The page's check holds them (web/tests/tasks.test.mjs).
  std::vector<std::string> unseen;
  std::vector<std::string> errors;
  std::string at_file, at_text;
};

std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The lines of `text`; of a file from the repository, without the CR that a
// checkout on Windows may end them with.
std::vector<std::string> lines_of(const std::string& text, bool file = false) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  std::string line;
  while (std::getline(stream, line)) {
    if (file && !line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    lines.push_back(line);
  }
  return lines;
}

// The block "  ```check NAME" of the lesson's README, its keys read.
Check read_check(const CheckedTask& task) {
  const std::vector<std::string> lines =
      lines_of(read_file(std::string(SOURCE_DIR) + "/" + task.folder + "/README.md"), true);
  Check check;
  bool found = false;
  bool inside = false;
  for (const std::string& line : lines) {
    if (!inside) {
      inside = line == std::string("  ```check ") + task.name;
      found = found || inside;
      continue;
    }
    if (line == "  ```") {
      break;
    }
    const std::string entry = line.size() > 2 ? line.substr(2) : "";
    const std::size_t colon = entry.find(':');
    if (colon == std::string::npos) {
      continue;
    }
    const std::string key = entry.substr(0, colon);
    const std::string value = entry.size() > colon + 2 ? entry.substr(colon + 2) : "";
    if (key == "input") {
      check.input += value + "\n";
    } else if (key == "key") {
      check.input += value;
    } else if (key == "has") {
      check.has.push_back({value, false});
    } else if (key == "like") {
      check.has.push_back({value, true});
    } else if (key == "not") {
      check.unwanted.push_back(value);
    } else if (key == "out") {
      check.whole = true;
      check.out.push_back(value);
    } else if (key == "stops") {
      check.stops = value;
    } else if (key == "key after" || key == "draws" || key == "made" || key == "destroyed" ||
               key == "count" || key == "uses" || key == "declares" || key == "assigns") {
      check.unseen.push_back(key + ":");
    } else if (key == "exit") {
      check.exit = std::stoi(value);
    } else if (key == "error") {
      check.errors.push_back(value);
    } else if (key == "at") {
      const std::size_t split = value.find(": ");
      check.at_file = value.substr(0, split);
      check.at_text = value.substr(split + 2);
    }
  }
  EXPECT_TRUE(found) << task.folder << "/README.md has no block \"```check " << task.name << "\"";
  return check;
}

// What differs between a run's output and the check, or "" when nothing does.
std::string difference(const Check& check, const std::string& output) {
  const std::vector<std::string> got = lines_of(output);
  if (check.whole) {
    if (got != check.out) {
      std::string expected;
      for (const std::string& line : check.out) {
        expected += line + "\n";
      }
      return "the whole output is not\n" + expected;
    }
    return "";
  }
  std::size_t at = 0;
  for (const Wanted& wanted : check.has) {
    bool found = false;
    for (; at < got.size() && !found; ++at) {
      found = wanted.pattern ? std::regex_search(got[at], std::regex(wanted.text))
                             : got[at] == wanted.text;
    }
    if (!found) {
      return "no line " + std::string(wanted.pattern ? "like " : "") + "\"" + wanted.text +
             "\", in order";
    }
  }
  for (const std::string& unwanted : check.unwanted) {
    for (const std::string& line : got) {
      if (line == unwanted) {
        return "the line \"" + unwanted + "\", which the task does not want";
      }
    }
  }
  return "";
}

#if defined(TRY_IT_BUILD_DIR) && defined(TRY_IT_GCC_OR_CLANG)  // only their messages are read
std::string base_name(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
#endif

class TaskCheck : public testing::TestWithParam<CheckedTask> {};

TEST_P(TaskCheck, SolutionPassesAndLessonFails) {
  const CheckedTask& task = GetParam();
  const Check check = read_check(task);
  // The lesson as it is fails: a program that runs cannot be the refused
  // one, and one whose output passes makes a check that passes by itself.
  const support::Run own = support::run_program(task.lesson, support::Stdin::Text(check.input));
  if (!task.refused) {
    // Ended as the check has it: with its exit status, or, where it expects
    // the program stopped by a fault, not by itself with 0.
    const auto ends_as_checked = [&check](const support::Run& run) {
      return check.stops.empty() ? run.exit_code == check.exit : run.exit_code != 0;
    };
    const bool own_passes = difference(check, own.output).empty() && ends_as_checked(own);
    const support::Run run = support::run_program(std::string(TRY_IT_DIR "/") + task.solution,
                                                  support::Stdin::Text(check.input));
    EXPECT_EQ(difference(check, run.output), "") << run.output;
    if (!check.stops.empty() && run.exit_code == 0) {
      GTEST_SKIP() << "the solution's fault (on the page: " << check.stops
                   << ") went unnoticed by this build's C++ library; a sanitize build stops it";
    }
    EXPECT_TRUE(ends_as_checked(run))
        << "exit status " << run.exit_code << ", signal " << run.signal;
    if (own_passes && !check.unseen.empty()) {
      std::string kinds;
      for (const std::string& kind : check.unseen) {
        kinds += (kinds.empty() ? "" : ", ") + kind;
      }
      GTEST_SKIP() << "the lesson's own program differs from the solution only in what a native "
                      "run cannot see ("
                   << kinds << "), which the page's check holds";
    }
    EXPECT_FALSE(own_passes) << "the lesson's own program passes the check:\n" << own.output;
    return;
  }
#ifndef TRY_IT_BUILD_DIR
  GTEST_SKIP() << "a cross-built test cannot run this machine's build";
#else
  std::vector<std::string> arguments = {"--build", TRY_IT_BUILD_DIR, "--target", task.solution};
  if (!std::string(TRY_IT_CONFIG).empty()) {
    arguments.insert(arguments.end(), {"--config", TRY_IT_CONFIG});
  }
  // In the C locale, g++ quotes as the lessons do, with ' and not ‘ ’.
  const support::Run build =
      support::run_program(CMAKE_COMMAND, support::Stdin::DevNull(),
                           support::Stdout::kCaptureWithErrors, {"LC_ALL=C"}, arguments);
  EXPECT_NE(build.exit_code, 0) << build.output;
#ifdef TRY_IT_GCC_OR_CLANG  // their messages: "FILE:LINE:COLUMN: error: MESSAGE"
  const std::string solution_dir =
      std::string(TRY_IT_DIR "/../") + std::string(task.solution).substr(4) + "/";
  const std::vector<std::string> source = lines_of(read_file(solution_dir + check.at_file), true);
  const std::regex error(R"(^(.*?):(\d+):\d+: (?:fatal )?error: (.*)$)");
  bool expected = false;
  for (const std::string& line : lines_of(build.output)) {
    std::smatch match;
    if (!std::regex_match(line, match, error) || base_name(match[1]) != check.at_file) {
      continue;
    }
    const auto number = static_cast<std::size_t>(std::stoul(match[2]));
    const bool at_line = number >= 1 && number <= source.size() &&
                         source[number - 1].find(check.at_text) != std::string::npos;
    for (const std::string& text : check.errors) {
      expected = expected || (at_line && match[3].str().find(text) != std::string::npos);
    }
  }
  EXPECT_TRUE(expected) << "no error at the line of " << check.at_file << " with \""
                        << check.at_text << "\" saying one of the check's errors:\n"
                        << build.output;
#endif
#endif
}

INSTANTIATE_TEST_SUITE_P(Lessons, TaskCheck, testing::ValuesIn(kTasks),
                         [](const testing::TestParamInfo<CheckedTask>& info) {
                           std::string name =
                               std::string(info.param.lesson) + "_" + info.param.name;
                           for (char& c : name) {
                             c = c == '-' ? '_' : c;
                           }
                           return name;
                         });

}  // namespace
