// The stream conventions of the console the programs were written for.
#ifndef CONSOLE_STREAMS_H
#define CONSOLE_STREAMS_H

#include <ios>
#include <istream>
#include <locale>
#include <ostream>

namespace console {

// Writes floating-point values as std::num_put does, except that an exponent
// has at least three digits: 1.5e+006, 2.14748e+009, 1e-005.
class ThreeDigitExponent : public std::num_put<char> {
 protected:
  iter_type do_put(iter_type out, std::ios_base& stream, char fill, double value) const override;
  iter_type do_put(iter_type out, std::ios_base& stream, char fill,
                   long double value) const override;
  using std::num_put<char>::do_put;
};

// Gives `stream` three-digit exponents. Every program's std::cout has them from
// start-up on.
void use_three_digit_exponents(std::ostream& stream);

// Formatted integer input as std::istream's, with one difference: a read
// that finds no number, or a number out of the range of int, leaves the
// variable as it was, where std::istream stores 0, or the limit of the range.
// The rest is std::istream's own: the end of input leaves the variable alone
// too, and once a read has failed every later read fails at once.
class Input {
 public:
  explicit Input(std::istream& stream) : stream_(stream) {}

  Input& operator>>(int& value);

  // False once a read has failed.
  explicit operator bool() const { return !stream_.fail(); }

 private:
  std::istream& stream_;
};

// Standard input, read the console's way: console::in >> choice.
extern Input in;

}  // namespace console

#endif  // CONSOLE_STREAMS_H
