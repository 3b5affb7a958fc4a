// parity_average: one prompt, then up to three integers, each reported as
// even (Cifttir) or odd (Tektir). The nonzero ones are kept in an array, and
// the average of the kept numbers is written as a whole number. A zero ends
// the input early. No line end is a std::endl: the output goes out before
// each read (standard input is tied to standard output) and when the program
// ends.
#include <iostream>

#include "console/streams.h"

int main() {
  int dizi[4], x = 0, a, top = 0, t = 0, mod, s1;
  int y;
  float ort;

  std::cout << "Lutfen sayi giriniz :\t\n";

  // A kept number moves a on by two, so the reads take place with a at 0, 2
  // and 4; a zero sets a to 5 and ends the loop.
  for (a = 0; a <= 4; a++) {
    console::in >> x;  // a read that fails leaves x as it was (0 at first)
    mod = x % 2;
    if (mod == 0) {
      std::cout << "->Sayi Cifttir\n\n";
    } else {
      std::cout << "->Sayi Tektir\n\n";
    }
    if (x != 0) {
      dizi[t] = x;
      a++;
      t++;
    } else {
      a = 5;
    }
  }

  // Add the kept numbers from the last to the first. The sum wraps around
  // modulo 2^32: it is formed on unsigned values, which wrap, and converted
  // back to int, which g++, clang and MSVC do modulo 2^32 (C++20 requires it).
  // Added in int, it would be signed overflow, which is undefined.
  for (y = t, s1 = t; y > 0; y--) {
    s1--;
    top = static_cast<int>(static_cast<unsigned>(top) + static_cast<unsigned>(dizi[s1]));
  }

  // The average of the t kept numbers, truncated toward zero; with none kept
  // there is nothing to divide, and the average is 0. (INT_MIN / -1 cannot
  // happen: t is never negative.)
  ort = t == 0 ? 0.0F : static_cast<float>(top) / t;  // NOLINT(bugprone-integer-division)
  std::cout << "Ortalama =" << ort;
  return 0;
}
