// shape_area_menu: an interactive menu of shapes. main reads the measures and
// passes them by value to a function named after the shape, which computes the
// area and writes it. The menu comes back until the user chooses 4.
#include <cmath>
#include <iostream>

#include "console/streams.h"

void triangle(int marge, int extent);
void rhombus(int marge, int extent);
void square(int marge);
void rectangle(int marge, int marge1);
void circle(int radius);

int main() {
  int choice = 0, kind = 0, side = 0, side1 = 0, height = 0;

  std::cout << "\n\n1 - Triangle"
            << "\n2 - Quadrangle"
            << "\n3 - Circle"
            << "\n4 - End of run."
            << "\n> ";
  console::in >> choice;
  std::cout << std::endl << std::endl;

  // A read that fails (end of input, or no number) ends the run as 4 would.
  while (console::in && choice != 4) {
    switch (choice) {
      case 1:
        std::cout << "Enter the bottom side for triangle: ";
        if (!(console::in >> side)) {
          break;
        }
        std::cout << "Enter a height for triangle: ";
        if (!(console::in >> height)) {
          break;
        }
        triangle(side, height);
        break;
      case 2:
        std::cout << "What kind of this quadrangle will be? "
                  << "\n1 - Rhombus"
                  << "\n2 - Square"
                  << "\n3 - Rectangle"
                  << "\n> ";
        if (!(console::in >> kind)) {
          break;
        }
        switch (kind) {
          case 1:
            std::cout << "\nEnter a side for rhombus: ";
            if (!(console::in >> side)) {
              break;
            }
            std::cout << "Enter a height for rhombus: ";
            if (!(console::in >> height)) {
              break;
            }
            rhombus(side, height);
            break;
          case 2:
            std::cout << "\nEnter a side for square: ";
            if (!(console::in >> side)) {
              break;
            }
            square(side);
            break;
          case 3:
            std::cout << "\nEnter a side for rectangle: ";
            if (!(console::in >> side)) {
              break;
            }
            std::cout << "\nEnter another side for rectangle: ";
            if (!(console::in >> side1)) {
              break;
            }
            rectangle(side, side1);
            break;
          default:
            std::cout << "ERROR";
            break;
        }
        break;
      case 3:
        std::cout << "Enter a radius for circle: ";
        if (!(console::in >> side)) {
          break;
        }
        circle(side);
        break;
      default:
        std::cout << "Please re-enter choice!" << std::endl;
        break;
    }
    if (!console::in) {
      std::cout << std::endl << std::endl;
      break;
    }

    std::cout << "\n1 - Triangle"
              << "\n2 - Quadrangle"
              << "\n3 - Circle"
              << "\n4 - End of run."
              << "\n> ";
    console::in >> choice;
    std::cout << std::endl << std::endl;
  }

  std::cout << "End of run." << std::endl;
  return 0;
}

// Where a product leaves the range of int it wraps around modulo 2^32: it is
// formed on unsigned values, which wrap, and converted back to int, which g++,
// clang and MSVC do modulo 2^32 (C++20 requires it, C++17 leaves it to the
// compiler). In int itself the product would be signed overflow, which is
// undefined behaviour.
int times(int a, int b) {
  return static_cast<int>(static_cast<unsigned>(a) * static_cast<unsigned>(b));
}

// The height is halved first, so an odd height loses its half: 3 and 3 give 3.
void triangle(int marge, int extent) {
  int area = times(marge, extent / 2);
  std::cout << "The area of triangle is " << area << std::endl;
}

// 4 x side x height / 2: twice a rhombus's area, as the program always wrote it.
void rhombus(int marge, int extent) {
  int area = times(times(4, marge), extent) / 2;
  std::cout << "The area of rhombus is " << area << std::endl << std::endl;
}

// pow works in double. The standard does not require it to be exact, but the
// C libraries these programs are built with give the exact square of an int
// (a double holds it), and the tests hold that: a square that fits in int is
// converted back exactly, and a larger one wraps like the rectangle with the
// same two sides. Squaring an int is usually times(marge, marge); this
// program squares with pow.
void square(int marge) {
  double power = std::pow(marge, 2);
  int area = power <= 2147483647.0 ? static_cast<int>(power) : times(marge, marge);
  std::cout << "The area of square is " << area << std::endl;
}

void rectangle(int marge, int marge1) {
  int area = times(marge, marge1);
  std::cout << "The area of rectangle is " << area << std::endl;
}

// A float, written with the stream's default six significant digits and the
// console's three-digit exponent: radius 565 gives 1.00237e+006.
void circle(int radius) {
  float area = static_cast<float>(std::pow(radius, 2) * 3.14);
  std::cout << "The area of circle is " << area << std::endl;
}
