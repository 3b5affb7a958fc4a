// The console layer: three-digit exponents, reads that keep their variable
// on failure, and how many bytes make one key press.
#include <gtest/gtest.h>

#include <iomanip>
#include <limits>
#include <sstream>
#include <string>

#include "console/key_sequence.h"
#include "console/streams.h"

namespace {

// ---- three-digit exponents ------------------------------------------------

std::ostringstream console_stream() {
  // The setting has to survive the return. The stream is either built in place or moved, and a
  // move takes its locale and format flags along.
  std::ostringstream stream;
  console::use_three_digit_exponents(stream);
  return stream;
}

struct Written {
  double value;
  const char* text;
};

class ThreeDigitExponent : public testing::TestWithParam<Written> {};

TEST_P(ThreeDigitExponent, WritesTheDefaultFormat) {
  std::ostringstream stream = console_stream();
  // No manipulator is applied, so the stream's default format holds: up to six significant digits,
  // trailing zeros dropped, with an exponent only where the size of the number calls for one.
  stream << GetParam().value;
  EXPECT_EQ(stream.str(), GetParam().text);
}

// The pairs stand on both sides of each switch to an exponent. 999999.4 rounds to the six digits
// 999999, while 999999.5 rounds up to a seventh digit and becomes 1e+006; 1e-4 is still written
// out, 1e-5 is not. An exponent that already has three digits, as in 1e+100, gains no zero, and
// inf has no exponent to widen.
INSTANTIATE_TEST_SUITE_P(Values, ThreeDigitExponent,
                         testing::Values(Written{0.0, "0"}, Written{2.0, "2"}, Written{-7.0, "-7"},
                                         Written{2.0 / 3, "0.666667"}, Written{78.5, "78.5"},
                                         Written{998821.0, "998821"}, Written{999999.4, "999999"},
                                         Written{999999.5, "1e+006"}, Written{1.5e6, "1.5e+006"},
                                         Written{1002370.0, "1.00237e+006"},
                                         Written{2147483647.0, "2.14748e+009"},
                                         Written{-2147483648.0, "-2.14748e+009"},
                                         Written{1e-4, "0.0001"}, Written{1e-5, "1e-005"},
                                         Written{1.25e-40, "1.25e-040"}, Written{1e100, "1e+100"},
                                         Written{1.5e300, "1.5e+300"},
                                         Written{std::numeric_limits<double>::infinity(), "inf"}));

TEST(ThreeDigitExponentFloat, WritesAFloatWidenedToDouble) {
  std::ostringstream stream = console_stream();
  // operator<< widens a float to double before formatting it, so the inexact tail of the float is
  // there too; rounding to six digits hides it, and -169957.67F comes out as -169958.
  stream << 1002370.6F << ' ' << 3.14e6F << ' ' << -169957.67F;
  EXPECT_EQ(stream.str(), "1.00237e+006 3.14e+006 -169958");
}

TEST(ThreeDigitExponentFormats, KeepsTheStreamsOtherSettings) {
  std::ostringstream stream = console_stream();
  // These manipulators stay in force until replaced, so the order matters: nouppercase,
  // defaultfloat and noshowpos each end a setting before the next number. Fixed notation and the
  // int 12 must come out with no exponent at all, and 1.5e6L goes through the long double path,
  // which is separate from the one for double.
  stream << std::scientific << 1.5 << ' ' << std::uppercase << 2.5e-7 << ' ' << std::nouppercase
         << std::fixed << 1.5e6 << ' ' << std::defaultfloat << std::setprecision(3) << 1234567.0
         << ' ' << std::showpos << 1.5e6 << std::noshowpos << ' ' << 12 << ' ' << 1.5e6L;
  EXPECT_EQ(stream.str(),
            "1.500000e+000 2.500000E-007 1500000.000000 1.23e+006 +1.5e+006 12 1.5e+006");
}

TEST(ThreeDigitExponentFormats, PadsToTheFieldWidth) {
  std::ostringstream stream = console_stream();
  // The padding must be counted on the widened text. 1.5e+006 has 8 characters, so a width of 10
  // adds two blanks, and -1.5e+006 has 9, so one * goes between sign and digits. A width of 2 cuts
  // nothing. The width falls back to 0 after each insertion, which the unpadded 2.5 at the end
  // confirms.
  stream << '[' << std::setw(10) << 1.5e6 << ']' << '[' << std::left << std::setw(10) << 1.5e6
         << ']' << '[' << std::internal << std::setfill('*') << std::setw(10) << -1.5e6 << ']'
         << '[' << std::setw(2) << 1.5e6 << ']' << '[' << 2.5 << ']';
  EXPECT_EQ(stream.str(), "[  1.5e+006][1.5e+006  ][-*1.5e+006][1.5e+006][2.5]");
}

TEST(ThreeDigitExponentFormats, LeavesHexadecimalFloatsAlone) {
  std::ostringstream stream = console_stream();
  // A hexadecimal float has a binary exponent after a p, which must not be widened. The expected
  // text comes from an untouched stream, so the test does not depend on how the library spells the
  // number.
  stream << std::hexfloat << 1.875;
  std::ostringstream plain;
  plain << std::hexfloat << 1.875;
  EXPECT_EQ(stream.str(), plain.str());
}

// ---- reads that keep their variable ---------------------------------------

struct Reads {
  const char* input;
  int first, second;  // what the two variables hold afterwards; both start at -1
  // The state after the second read; one failure, in either read, makes it false.
  bool good;
};

class ConsoleInput : public testing::TestWithParam<Reads> {};

TEST_P(ConsoleInput, AFailedReadLeavesItsVariableAndEveryLaterReadFails) {
  std::istringstream text(GetParam().input);
  console::Input input(text);
  // A standard stream stores 0, or the nearest limit, when a number cannot be read. Starting at
  // -1, which no row reads as a value, tells an untouched variable from one that was overwritten.
  int first = -1, second = -1;
  input >> first >> second;
  EXPECT_EQ(first, GetParam().first);
  EXPECT_EQ(second, GetParam().second);
  EXPECT_EQ(static_cast<bool>(input), GetParam().good);
}

// The limits of int are read and the next number on either side fails. In "12abc 4" the first read
// takes 12 and stops at the a, where the second fails without skipping on to the 4. The lowest int
// is written as -2147483647 - 1 because 2147483648 does not fit an int literal.
INSTANTIATE_TEST_SUITE_P(
    Inputs, ConsoleInput,
    testing::Values(Reads{"3 7", 3, 7, true}, Reads{"\n\t 3\n\n-7 9", 3, -7, true},
                    Reads{"+3 -0", 3, 0, true},
                    Reads{"2147483647 -2147483648", 2147483647, -2147483647 - 1, true},
                    Reads{"", -1, -1, false}, Reads{"x 5", -1, -1, false}, Reads{"5", 5, -1, false},
                    Reads{"5 x", 5, -1, false}, Reads{"2147483648 5", -1, -1, false},
                    Reads{"-2147483649 5", -1, -1, false},
                    Reads{"99999999999999999999 5", -1, -1, false}, Reads{"5 -", 5, -1, false},
                    Reads{"12abc 4", 12, -1, false}));

TEST(ConsoleInput, ConsumesNothingOnceFailed) {
  std::istringstream text("x 5");
  console::Input input(text);
  int value = 1;
  input >> value >> value;
  // getline extracts nothing from a stream in a failed state, so the state is cleared before
  // looking at what is left. Had the failed read or the one after it taken a character, the rest
  // would be shorter than "x 5".
  text.clear();
  std::string rest;
  std::getline(text, rest);
  EXPECT_EQ(rest, "x 5");
}

// ---- one key press --------------------------------------------------------

struct KeyBytes {
  const char* name;
  const char* bytes;
};

// Names the test after the key, since GoogleTest accepts only letters, digits and underscores
// there and the bytes hold escapes and controls. Names must differ within one instantiation.
std::string key_name(const testing::TestParamInfo<KeyBytes>& info) { return info.param.name; }

// Whole key presses: complete at their last byte and not before.
class WholeKey : public testing::TestWithParam<KeyBytes> {};

TEST_P(WholeKey, IsCompleteAtItsLastByteOnly) {
  // The length is found by the terminating zero, so a key in these tables cannot contain a zero
  // byte.
  const std::string key = GetParam().bytes;
  const auto* bytes = reinterpret_cast<const unsigned char*>(key.data());
  // Tries each proper prefix, beginning with no bytes at all, which is no key press. For the up
  // arrow, ESC and ESC [ must both be incomplete, and only ESC [ A is whole.
  for (std::size_t length = 0; length < key.size(); ++length) {
    EXPECT_FALSE(console::key_complete(bytes, length)) << "after " << length << " bytes";
  }
  EXPECT_TRUE(console::key_complete(bytes, key.size()));
}

// Several keys begin like another one. ESC O could be Alt with O but must wait for the P of F1,
// and in ESC [ [ A the second [ does not end the sequence although a letter in its place would.
// After ESC a multi-byte character still needs all its bytes, as AltU shows.
INSTANTIATE_TEST_SUITE_P(
    Keys, WholeKey,
    testing::Values(KeyBytes{"Letter", "k"}, KeyBytes{"Enter", "\r"}, KeyBytes{"CtrlD", "\x04"},
                    KeyBytes{"UWithDiaeresis", "\xc3\xbc"}, KeyBytes{"Euro", "\xe2\x82\xac"},
                    KeyBytes{"Emoji", "\xf0\x9f\x98\x80"}, KeyBytes{"ArrowUp", "\x1b[A"},
                    KeyBytes{"F1", "\x1bOP"}, KeyBytes{"F5", "\x1b[15~"},
                    KeyBytes{"ShiftArrow", "\x1b[1;2A"}, KeyBytes{"LinuxConsoleF1", "\x1b[[A"},
                    KeyBytes{"AltX", "\x1bx"}, KeyBytes{"AltU", "\x1b\xc3\xbc"}),
    key_name);

// Broken sequences end at the byte that shows it.
class BrokenKey : public testing::TestWithParam<KeyBytes> {};

// Checks the full length only; nothing is claimed here about the shorter prefixes.
TEST_P(BrokenKey, IsCompleteWhereItBreaks) {
  const std::string key = GetParam().bytes;
  EXPECT_TRUE(
      console::key_complete(reinterpret_cast<const unsigned char*>(key.data()), key.size()));
}

// 0x80 continues a character that never began, and 0xff cannot occur in UTF-8. 0xe2 announces
// three bytes, but the x after it is no continuation, so waiting for a third would hang on to a
// finished press. A control byte likewise breaks off the parameters of an escape sequence.
INSTANTIATE_TEST_SUITE_P(Keys, BrokenKey,
                         testing::Values(KeyBytes{"LoneContinuation", "\x80"},
                                         KeyBytes{"InvalidLead", "\xff"},
                                         KeyBytes{"LetterCutShort", "\xe2x"},
                                         KeyBytes{"SequenceWithControl", "\x1b[1\x03"}),
                         key_name);

}  // namespace
