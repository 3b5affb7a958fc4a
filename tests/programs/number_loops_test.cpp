// The number loop exercises, byte for byte, for given input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "programs/program_io.h"

namespace {

// ---- parity_mean ----------------------------------------------------------

// A prompt before every read, a parity line after every read but the last,
// then the mean.
std::string mean_dialogue(const std::string& parities, const std::string& mean) {
  std::string output;
  for (const char parity : parities) {
    output += "Enter a number : ";
    output += parity == 'e' ? "The number is even\n" : "The number is odd\n";
  }
  return output + "Enter a number : The mean is " + mean + "\n";
}

const Dialogue kMeans[] = {
    {"0", mean_dialogue("", "0")},
    {"4 0", mean_dialogue("e", "2")},
    {"3 4 0", mean_dialogue("oe", "2.33333")},
    {"3\n4\n0\n", mean_dialogue("oe", "2.33333")},
    {"1 2 3 4 5 6", mean_dialogue("oeoe", "3")},
    {"2 2 2 0", mean_dialogue("eee", "1.5")},
    {"-3 -4 0", mean_dialogue("oe", "-2.33333")},
    {"1 0", mean_dialogue("o", "0.5")},
    {"1 1 0", mean_dialogue("oo", "0.666667")},
    {"1 2 3 4 0", mean_dialogue("oeoe", "2")},  // the fifth number ends it, zero or not
    {"-2147483648 0", mean_dialogue("e", "-1.07374e+009")},
    {"3000000 0", mean_dialogue("e", "1.5e+006")},
    {"2147483647 2147483647 2147483647 2147483647 2147483647",
     mean_dialogue("oooo", "2.14748e+009")},
    {"-2147483648 -2147483648 -2147483648 -2147483648 -2147483648",
     mean_dialogue("eeee", "-2.14748e+009")},
    // Each sum is rounded to float once: adding a rounded 19348225 would give
    // -169957.
    {"18838351 -19348225 0", mean_dialogue("oo", "-169958")},
    // The total and the mean are floats: 1000003536 is held as 1000003520,
    // and its third as 333334496. A double total or a double mean would give
    // 3.33335e+008.
    {"1000000000 3536 0", mean_dialogue("ee", "3.33334e+008")},
};

// A failed read leaves the number as it was: the loop goes on with it until
// the fifth read. A first read that fails leaves 0.
const Dialogue kFailedMeans[] = {
    {"", mean_dialogue("", "0")},
    {"x", mean_dialogue("", "0")},
    {"2147483648", mean_dialogue("", "0")},
    {"3", mean_dialogue("oooo", "3")},
    {"4 x 9", mean_dialogue("eeee", "4")},
    {"7 2147483648", mean_dialogue("oooo", "7")},
    {"5 6 -", mean_dialogue("oeee", "5.8")},
};

class ParityMean : public testing::TestWithParam<Dialogue> {};

TEST_P(ParityMean, ReportsParityAndTheMean) {
  EXPECT_EQ(output_for("parity_mean", GetParam().input), GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(Inputs, ParityMean, testing::ValuesIn(kMeans));
INSTANTIATE_TEST_SUITE_P(FailedReads, ParityMean, testing::ValuesIn(kFailedMeans));

// ---- parity_average -------------------------------------------------------

// One prompt, a parity message for every number read, then the average with
// no line end.
std::string average_dialogue(const std::string& parities, const std::string& average) {
  std::string output = "Lutfen sayi giriniz :\t\n";
  for (const char parity : parities) {
    output += parity == 'e' ? "->Sayi Cifttir\n\n" : "->Sayi Tektir\n\n";
  }
  return output + "Ortalama =" + average;
}

const Dialogue kAverages[] = {
    {"4 8 0", average_dialogue("eee", "6")},
    {"5 8 3", average_dialogue("oeo", "5")},
    {"10 20 30 40", average_dialogue("eee", "20")},  // the fourth is never read
    {"0", average_dialogue("e", "0")},
    {"-7 0", average_dialogue("oe", "-7")},
    {"-7 2 0", average_dialogue("oee", "-2")},  // -5 / 2, truncated toward zero
    {"1 2 0", average_dialogue("oee", "1")},
    {"9000000 3000000 0", average_dialogue("eee", "6e+006")},
    // The whole average is held in a float, as 200000496: a double would
    // show 2.00001e+008.
    {"200000501 0", average_dialogue("oe", "2e+008")},
    // The sum wraps around modulo 2^32 before the division.
    {"2147483647 2147483647 2147483647", average_dialogue("ooo", "7.15828e+008")},
    {"2000000000 2000000000 0", average_dialogue("eee", "-1.47484e+008")},
    {"-2147483648 -2147483648 0", average_dialogue("eee", "0")},
};

// A failed read leaves the number as it was, and it is reported, kept and
// added again at every remaining read. A first read that fails leaves 0.
const Dialogue kFailedAverages[] = {
    {"", average_dialogue("e", "0")},
    {"x", average_dialogue("e", "0")},
    {"5", average_dialogue("ooo", "5")},
    {"4 abc", average_dialogue("eee", "4")},
    {"3 2147483648", average_dialogue("ooo", "3")},
};

class ParityAverage : public testing::TestWithParam<Dialogue> {};

TEST_P(ParityAverage, ReportsParityAndTheAverage) {
  EXPECT_EQ(output_for("parity_average", GetParam().input), GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(Inputs, ParityAverage, testing::ValuesIn(kAverages));
INSTANTIATE_TEST_SUITE_P(FailedReads, ParityAverage, testing::ValuesIn(kFailedAverages));

// ---- number_draw ----------------------------------------------------------

const std::string kDrawHeader =
    "Ten Numbers,which is chosen by the function rand(),\n"
    "between number 10 and number 23\n"
    "\n"
    "Index Numbers\n";

// How this platform preloads the standing clock into a program, if it can.
#if defined(FAKE_TIME_LIBRARY) && defined(__APPLE__)
const char* const kPreload = "DYLD_INSERT_LIBRARIES=" FAKE_TIME_LIBRARY;
#elif defined(FAKE_TIME_LIBRARY)
const char* const kPreload = "LD_PRELOAD=" FAKE_TIME_LIBRARY;
#else
const char* const kPreload = nullptr;
#endif

bool can_preload_a_clock() { return kPreload != nullptr; }

#define SKIP_WITHOUT_A_STANDING_CLOCK()                                    \
  if (!can_preload_a_clock()) {                                            \
    GTEST_SKIP() << "no way to preload a standing clock on this platform"; \
  }

// number_draw with its calendar clock standing at `seconds`.
std::string draw_at(const std::string& seconds) {
  std::string asan_options = "ASAN_OPTIONS=verify_asan_link_order=0";
  const std::string options = support::environment_variable("ASAN_OPTIONS");
  if (!options.empty()) {
    asan_options += ":" + options;
  }
  return output_for("number_draw", "", {kPreload, "FAKE_TIME=" + seconds, asan_options});
}

// The table that this runtime's generator gives for a seed.
std::string table_for_seed(unsigned seed) {
  std::srand(seed);
  std::string table = kDrawHeader;
  for (int row = 1; row <= 10; ++row) {
    const std::string index = std::to_string(row);
    table += std::string(3 - index.size(), ' ') + index + "     " +
             std::to_string(std::rand() % 14 + 10) + "\n";
  }
  return table;
}

class NumberDraw : public testing::TestWithParam<unsigned> {};

TEST_P(NumberDraw, SeedsTheGeneratorFromTheClock) {
  SKIP_WITHOUT_A_STANDING_CLOCK();
  const unsigned seconds = GetParam();
  EXPECT_EQ(draw_at(std::to_string(seconds)), table_for_seed(seconds));
}

INSTANTIATE_TEST_SUITE_P(ClockSeconds, NumberDraw,
                         testing::Values(0U, 1U, 1767052800U, 4294967295U));

TEST(NumberDraw, TwoRunsInTheSameSecondDrawTheSameTable) {
  SKIP_WITHOUT_A_STANDING_CLOCK();
  EXPECT_EQ(draw_at("1767052800"), draw_at("1767052800"));
  EXPECT_NE(draw_at("1767052800"), draw_at("1767052801"));
}

TEST(NumberDraw, WritesTenRowsOfNumbersFromTenToTwentyThree) {
  const std::string output = output_for("number_draw", "");
  ASSERT_EQ(output.compare(0, kDrawHeader.size(), kDrawHeader), 0) << output;
  std::string rows = output.substr(kDrawHeader.size());
  for (int row = 1; row <= 10; ++row) {
    const std::string index = std::to_string(row);
    const std::string line = rows.substr(0, rows.find('\n') + 1);
    ASSERT_EQ(line.size(), 11U) << line;
    EXPECT_EQ(line.substr(0, 3), std::string(3 - index.size(), ' ') + index);
    EXPECT_EQ(line.substr(3, 5), "     ");
    const int number = std::stoi(line.substr(8, 2));
    EXPECT_GE(number, 10);
    EXPECT_LE(number, 23);
    rows.erase(0, line.size());
  }
  EXPECT_EQ(rows, "");
}

}  // namespace
