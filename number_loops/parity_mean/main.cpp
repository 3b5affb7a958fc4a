// parity_mean: reads up to five integers, says of each but the last whether it
// is even or odd, and writes the mean of all of them. A zero ends the input
// early and counts in the mean.
#include <iostream>

#include "console/streams.h"

int main() {
  float mean;
  float total = 0;
  int value = 0;  // a first read that fails leaves 0, and the run ends as for 0
  int i = 1;

  // Each sum is formed exactly in double and rounded to float once. It is
  // exact because total always holds a whole number and every sum is a whole
  // number below 2^34, far inside the 53 bits of a double (a double does not
  // hold every sum of a float and an int: 1e30f + 1 is 1e30f again).
  // `total += value` would round value to float first and could miss the
  // nearest float by one step.
  std::cout << "Enter a number : ";
  console::in >> value;
  total = static_cast<float>(static_cast<double>(total) + value);

  while (value != 0 && i != 5) {
    if (value % 2 == 0) {
      std::cout << "The number is even" << std::endl;
    } else {
      std::cout << "The number is odd" << std::endl;
    }
    i++;
    std::cout << "Enter a number : ";
    console::in >> value;
    total = static_cast<float>(static_cast<double>(total) + value);
  }

  // The double quotient is close enough to the exact one that rounding it to
  // float gives the float nearest the exact quotient.
  mean = static_cast<float>(static_cast<double>(total) / i);
  std::cout << "The mean is " << mean << std::endl;
  return 0;
}
