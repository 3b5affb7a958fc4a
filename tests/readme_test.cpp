// The README's catalogue stays true: every sample in it is what the program
// writes for the sample's input.
#include <gtest/gtest.h>

#include <cctype>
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

// Each program's lesson, in the README.md of its folder.
const char* const kLessons[] = {
    "rectangle_lifecycle/rect_teardown",  "rectangle_lifecycle/rect_ctor_pair",
    "rectangle_lifecycle/rect_clone",     "rectangle_lifecycle/rect_self_ref",
    "rectangle_area/rect_area_basic",     "rectangle_area/rect_area_list",
    "rectangle_area/rect_area_global",    "rectangle_area/rect_area_heap",
    "polygon_inheritance/shape_family_1", "polygon_inheritance/shape_family_2",
    "polygon_inheritance/shape_family_3", "polygon_inheritance/shape_mixin",
    "argument_exercises/shape_area_menu", "argument_exercises/swap_calls",
    "argument_exercises/box_volume",      "argument_exercises/deref_copy",
    "number_loops/parity_mean",           "number_loops/parity_average",
    "number_loops/number_draw",
};

std::string read_text(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// A lesson's text without its tasks' check blocks, which are the lesson
// page's: from "\n  ```check " to the end of its "\n  ```" line.
std::string without_checks(std::string text) {
  for (std::size_t at = text.find("\n  ```check "); at != std::string::npos;
       at = text.find("\n  ```check ", at)) {
    const std::size_t end = text.find("\n  ```\n", at + 1);
    if (end == std::string::npos) {
      ADD_FAILURE() << "a check block without its end";
      break;
    }
    text.erase(at, end + 6 - at);
  }
  return text;
}

// The catalogue is made from the lessons (tools/update-catalogue.cmake): each
// lesson without its title line and its check blocks, under a "###" title, its
// headings two levels down. Edit a lesson, then remake the catalogue.
TEST(Readme, CatalogueIsMadeFromTheLessons) {
  const std::string begin =
      "<!-- catalogue: made by tools/update-catalogue.cmake from each program's README.md -->\n";
  const std::string end = "<!-- end of catalogue -->";
  std::string expected = begin;
  for (const char* lesson : kLessons) {
    const std::string text = read_text(std::string(SOURCE_DIR "/") + lesson + "/README.md");
    ASSERT_FALSE(text.empty()) << lesson;
    const std::size_t title_end = text.find('\n');
    expected += "\n##" + text.substr(0, title_end) + "\n" +
                replace_all(without_checks(text.substr(title_end + 1)), "\n## ", "\n#### ");
  }
  expected += "\n" + end;
  const std::string readme = read_text(SOURCE_DIR "/README.md");
  const std::size_t first = readme.find(begin);
  const std::size_t last = readme.find(end);
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(last, std::string::npos);
  EXPECT_EQ(readme.substr(first, last + end.size() - first), expected)
      << "run: cmake -P tools/update-catalogue.cmake";
}

// The table of programs gives each lesson's idea: the line under its title.
TEST(Readme, TableGivesEachLessonsIdea) {
  const std::string readme = read_text(SOURCE_DIR "/README.md");
  for (const char* lesson : kLessons) {
    const std::string text = read_text(std::string(SOURCE_DIR "/") + lesson + "/README.md");
    const std::size_t idea_start = text.find("\n\n") + 2;
    std::string idea = text.substr(idea_start, text.find('\n', idea_start) - idea_start);
    ASSERT_FALSE(idea.empty());
    idea[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(idea[0])));
    idea.pop_back();  // its full stop
    const std::string program = std::string(lesson).substr(std::string(lesson).find('/') + 1);
    std::string row = "| `";
    row += program;
    row += "` | ";
    row += idea;
    row += " |";
    EXPECT_NE(readme.find(row), std::string::npos) << program << ": " << idea;
  }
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
