// The README's catalogue stays true: every sample in it is what the program
// writes for the sample's input.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"

namespace {

struct Sample {
  std::string program;
  std::string input;  // empty: standard input is /dev/null
  bool piped = false;
  std::string output;
};

// The ```console blocks of the README: "$ [echo INPUT | ]build/default/bin/NAME",
// then the output.
std::vector<Sample> readme_samples() {
  std::ifstream file(SOURCE_DIR "/README.md");
  const std::regex command(R"(\$ (?:echo (.*) \| )?build/default/bin/(\w+))");
  std::vector<Sample> samples;
  std::string line;
  while (std::getline(file, line)) {
    if (line != "```console") {
      continue;
    }
    std::getline(file, line);
    std::smatch match;
    if (!std::regex_match(line, match, command)) {
      ADD_FAILURE() << "sample without a command: " << line;
      continue;
    }
    Sample sample{match[2], match[1], match[1].matched, {}};
    while (std::getline(file, line) && line != "```") {
      sample.output += line + "\n";
    }
    samples.push_back(sample);
  }
  return samples;
}

// The README is UTF-8; the programs write single bytes, 0xFC among them.
std::string latin1_to_utf8(const std::string& text) {
  std::string utf8;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      utf8 += c;
    } else {
      utf8 += static_cast<char>(0xC0 | (byte >> 6));
      utf8 += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return utf8;
}

TEST(Readme, HasASampleForEveryProgram) {
  std::set<std::string> programs;
  for (const Sample& sample : readme_samples()) {
    programs.insert(sample.program);
  }
  EXPECT_EQ(programs.size(), 19U);
}

TEST(Readme, EverySampleIsWhatTheProgramWrites) {
  for (const Sample& sample : readme_samples()) {
    SCOPED_TRACE(sample.program);
    const support::Run run = support::run_program(
        sample.program,
        sample.piped ? support::Stdin::Text(sample.input + "\n") : support::Stdin::DevNull());
    std::string output = latin1_to_utf8(run.output);
    if (!output.empty() && output.back() != '\n') {
      output += '\n';  // the sample's block ends its last line
    }
    if (sample.program == "number_draw") {
      // The drawn numbers vary: the sample must have the layout of a real table.
      const std::regex table(
          "Ten Numbers,which is chosen by the function rand\\(\\),\n"
          "between number 10 and number 23\n\nIndex Numbers\n"
          "  1     (1\\d|2[0-3])\n  2     (1\\d|2[0-3])\n  3     (1\\d|2[0-3])\n"
          "  4     (1\\d|2[0-3])\n  5     (1\\d|2[0-3])\n  6     (1\\d|2[0-3])\n"
          "  7     (1\\d|2[0-3])\n  8     (1\\d|2[0-3])\n  9     (1\\d|2[0-3])\n"
          " 10     (1\\d|2[0-3])\n");
      EXPECT_TRUE(std::regex_match(sample.output, table)) << sample.output;
      EXPECT_TRUE(std::regex_match(output, table)) << output;
    } else {
      EXPECT_EQ(sample.output, output);
    }
  }
}

}  // namespace
