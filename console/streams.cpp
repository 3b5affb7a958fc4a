#include "console/streams.h"

#include <cstddef>
#include <iostream>
#include <sstream>
#include <string>

namespace console {
namespace {

// Pads an exponent such as "e+06" to three digits; hexadecimal floats ("p"
// exponents, where "e" is a digit) stay as they are.
void widen_exponent(std::string& text) {
  if (text.find_first_of("xX") != std::string::npos) {
    return;
  }
  const std::size_t mark = text.find_first_of("eE");
  if (mark == std::string::npos || mark + 2 > text.size()) {
    return;
  }
  const std::size_t digits = mark + 2;  // after "e" and its sign
  const std::size_t count = text.size() - digits;
  if (count < 3) {
    text.insert(digits, 3 - count, '0');
  }
}

// Pads to the stream's width as std::num_put does: fill on the left, on the
// right (left), or after the sign (internal). The width is used up.
void pad(std::string& text, std::ios_base& stream, char fill) {
  const std::streamsize width = stream.width(0);
  if (width <= 0 || static_cast<std::size_t>(width) <= text.size()) {
    return;
  }
  const std::size_t count = static_cast<std::size_t>(width) - text.size();
  const std::ios_base::fmtflags adjust = stream.flags() & std::ios_base::adjustfield;
  if (adjust == std::ios_base::left) {
    text.append(count, fill);
  } else if (adjust == std::ios_base::internal && !text.empty() &&
             (text[0] == '-' || text[0] == '+')) {
    text.insert(1, count, fill);
  } else {
    text.insert(0, count, fill);
  }
}

template <typename Float>
std::ostreambuf_iterator<char> put_float(std::ostreambuf_iterator<char> out, std::ios_base& stream,
                                         char fill, Float value) {
  std::ostringstream formatted;
  formatted.imbue(std::locale::classic());
  formatted.flags(stream.flags() & ~std::ios_base::adjustfield);
  formatted.precision(stream.precision());
  formatted << value;
  std::string text = formatted.str();
  widen_exponent(text);
  pad(text, stream, fill);
  for (const char c : text) {
    *out++ = c;
  }
  return out;
}

}  // namespace

ThreeDigitExponent::iter_type ThreeDigitExponent::do_put(iter_type out, std::ios_base& stream,
                                                         char fill, double value) const {
  return put_float(out, stream, fill, value);
}

ThreeDigitExponent::iter_type ThreeDigitExponent::do_put(iter_type out, std::ios_base& stream,
                                                         char fill, long double value) const {
  return put_float(out, stream, fill, value);
}

void use_three_digit_exponents(std::ostream& stream) {
  stream.imbue(std::locale(stream.getloc(), new ThreeDigitExponent));
}

Input& Input::operator>>(int& value) {
  int read = 0;
  if (stream_ >> read) {
    value = read;
  }
  return *this;
}

Input in(std::cin);  // NOLINT(cppcoreguidelines-interfaces-global-init): binds a reference only

}  // namespace console
