// The texts stay true. Each lesson's README.md has a sample of its program,
// which is what the program writes for the sample's input, and says whether
// the program waits for a key as lessons.json does; README.md's table of the
// lessons is what tools/update-readme.cmake makes of them; and every relative
// link of the texts leads to a file of the repository.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/lessons.h"
#include "support/process.h"

namespace {

std::string read_text(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  std::string line;
  while (std::getline(stream, line)) {
    lines.push_back(line);
  }
  return lines;
}

struct Sample {
  std::string program;
  std::string input;  // empty: standard input is /dev/null
  bool piped = false;
  std::string output;
};

// The ```console blocks of a text: "$ [echo INPUT | ]build/default/bin/NAME",
// then the output.
std::vector<Sample> samples_of(const std::string& text) {
  const std::regex command(R"(\$ (?:echo (.*) \| )?build/default/bin/(\w+))");
  const std::vector<std::string> lines = lines_of(text);
  std::vector<Sample> samples;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != "```console") {
      continue;
    }
    std::smatch match;
    if (i + 1 == lines.size() || !std::regex_match(lines[i + 1], match, command)) {
      ADD_FAILURE() << "a sample without a command, line " << i + 2;
      continue;
    }
    Sample sample{match[2], match[1], match[1].matched, {}};
    for (i += 2; i < lines.size() && lines[i] != "```"; ++i) {
      sample.output += lines[i] + "\n";
    }
    samples.push_back(sample);
  }
  return samples;
}

// The texts are UTF-8; the programs write single bytes, 0xFC among them.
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

std::string lesson_readme(const support::Lesson& lesson) {
  return read_text(std::string(SOURCE_DIR "/") + lesson.path() + "/README.md");
}

class LessonText : public testing::TestWithParam<support::Lesson> {};

TEST_P(LessonText, HasOneSampleOfItsProgram) {
  const std::vector<Sample> samples = samples_of(lesson_readme(GetParam()));
  ASSERT_EQ(samples.size(), 1U);
  EXPECT_EQ(samples[0].program, GetParam().name);
}

TEST_P(LessonText, SampleIsWhatTheProgramWrites) {
  const std::vector<Sample> samples = samples_of(lesson_readme(GetParam()));
  ASSERT_FALSE(samples.empty());
  const Sample& sample = samples[0];
  const support::Run run =
      support::run_program(sample.program, sample.piped ? support::Stdin::Text(sample.input + "\n")
                                                        : support::Stdin::DevNull());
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

// "Reads: .... Waits for a key: yes, ...." where lessons.json has the key wait,
// "Waits for a key: no." where it has not.
TEST_P(LessonText, SaysWhetherItWaitsForAKeyAsTheRegistryDoes) {
  const std::regex line(R"(\nReads: [^\n]+\. Waits for a key: (yes|no)\b)");
  const std::string text = lesson_readme(GetParam());
  std::smatch match;
  ASSERT_TRUE(std::regex_search(text, match, line))
      << "no line \"Reads: .... Waits for a key: ....\"";
  EXPECT_EQ(match[1] == "yes", GetParam().key_wait);
}

INSTANTIATE_TEST_SUITE_P(Lessons, LessonText, testing::ValuesIn(support::kLessons),
                         [](const auto& info) { return std::string(info.param.name); });

// README.md's table of the lessons, from its first mark to its last, and the
// same as tools/update-readme.cmake made it for this run of the tests
// (README_TABLE, written by the test readme.table_made).
const char* const kTableEnd = "<!-- end of lessons -->";

std::string generated_table() { return read_text(README_TABLE); }

std::string readme_table() {
  const std::string readme = read_text(SOURCE_DIR "/README.md");
  const std::string generated = generated_table();
  const std::string begin = generated.substr(0, generated.find('\n') + 1);
  const std::size_t first = readme.find(begin);
  const std::size_t last = readme.find(kTableEnd);
  if (first == std::string::npos || last == std::string::npos) {
    return "";
  }
  return readme.substr(first, last + std::string(kTableEnd).size() + 1 - first);
}

TEST(Readme, LessonTableIsTheGenerators) {
  const std::string generated = generated_table();
  ASSERT_FALSE(generated.empty()) << README_TABLE;
  EXPECT_EQ(readme_table(), generated) << "run: cmake -P tools/update-readme.cmake";
}

class LessonRow : public testing::TestWithParam<support::Lesson> {};

// The lesson's row of the table, as the generator makes it.
TEST_P(LessonRow, IsTheGenerators) {
  const std::string link = std::string("[`") + GetParam().name + "`](";
  std::string row;
  for (const std::string& line : lines_of(generated_table())) {
    if (line.find(link) != std::string::npos) {
      row = line;
    }
  }
  ASSERT_FALSE(row.empty()) << "the generator made no row for it";
  const std::vector<std::string> rows = lines_of(readme_table());
  EXPECT_NE(std::find(rows.begin(), rows.end(), row), rows.end())
      << "README.md has not its row " << row << "\nrun: cmake -P tools/update-readme.cmake";
}

INSTANTIATE_TEST_SUITE_P(Lessons, LessonRow, testing::ValuesIn(support::kLessons),
                         [](const auto& info) { return std::string(info.param.name); });

// The texts a reader follows links in: README.md, docs/, the benchmarks'
// READMEs, and every subsystem's and lesson's README.md. Each as its path
// from the top of the repository.
std::vector<std::string> texts() {
  std::vector<std::string> paths = {"README.md", "bench/README.md", "web/bench/README.md"};
  for (const auto& entry : std::filesystem::directory_iterator(SOURCE_DIR "/docs")) {
    if (entry.path().extension() == ".md") {
      paths.push_back("docs/" + entry.path().filename().string());
    }
  }
  std::string subsystem;
  for (const support::Lesson& lesson : support::kLessons) {
    if (subsystem != lesson.subsystem) {
      subsystem = lesson.subsystem;
      paths.push_back(subsystem + "/README.md");
    }
    paths.push_back(lesson.path() + "/README.md");
  }
  return paths;
}

class Links : public testing::TestWithParam<std::string> {};

// The anchors of a text's headings, as a repository browser makes them: the
// heading's words in small letters, spaces as dashes, other punctuation left
// out.
std::vector<std::string> anchors_of(const std::string& text) {
  std::vector<std::string> anchors;
  for (const std::string& line : lines_of(text)) {
    if (line.empty() || line[0] != '#') {
      continue;
    }
    std::string anchor;
    for (const char c : line.substr(line.find_first_not_of('#'))) {
      const auto byte = static_cast<unsigned char>(c);
      if (c == ' ') {
        anchor += '-';
      } else if (std::isalnum(byte) != 0 || c == '-' || c == '_' || byte >= 0x80) {
        anchor += static_cast<char>(std::tolower(byte));
      }
    }
    anchors.push_back(anchor.substr(std::min(anchor.find_first_not_of('-'), anchor.size())));
  }
  return anchors;
}

// Each [text](target) and ![text](target) outside code, whose target is no
// address (no "scheme:") nor a place in the same text ("#..."), names a file
// or folder that exists, relative to the text's own folder, and a heading of
// that file where it names one ("file.md#heading").
TEST_P(Links, LeadToFilesThatExist) {
  const std::filesystem::path path = std::filesystem::path(SOURCE_DIR) / GetParam();
  const std::string text = read_text(path.string());
  ASSERT_FALSE(text.empty()) << path;
  const std::regex code_span("`[^`\n]*`");
  const std::regex link(R"(\]\(([^)\s]+)\))");
  std::string fence;  // the backticks that opened the code block we are in
  for (const std::string& line : lines_of(text)) {
    const std::string trimmed = line.substr(std::min(line.find_first_not_of(' '), line.size()));
    const std::string ticks = trimmed.substr(0, trimmed.find_first_not_of('`'));
    if (fence.empty() && ticks.size() >= 3) {
      fence = ticks;
      continue;
    }
    if (!fence.empty()) {
      if (ticks == fence && ticks == trimmed) {
        fence.clear();
      }
      continue;
    }
    const std::string prose = std::regex_replace(line, code_span, "");
    for (auto it = std::sregex_iterator(prose.begin(), prose.end(), link);
         it != std::sregex_iterator(); ++it) {
      std::string target = (*it)[1];
      if (target.find(':') != std::string::npos || target[0] == '#') {
        continue;
      }
      const std::size_t hash = target.find('#');
      const std::filesystem::path file = path.parent_path() / target.substr(0, hash);
      EXPECT_TRUE(std::filesystem::exists(file))
          << GetParam() << ": " << target << " does not exist";
      if (hash != std::string::npos) {
        const std::vector<std::string> anchors = anchors_of(read_text(file.string()));
        EXPECT_NE(std::find(anchors.begin(), anchors.end(), target.substr(hash + 1)), anchors.end())
            << GetParam() << ": " << target << " has no such heading";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, Links, testing::ValuesIn(texts()), [](const auto& info) {
  std::string name = info.param;
  for (char& c : name) {
    if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
      c = '_';
    }
  }
  return name;
});

}  // namespace
