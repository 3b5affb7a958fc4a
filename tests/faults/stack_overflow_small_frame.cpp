// A recursion that never ends, each call with a small frame.
#include <iostream>

int derin(volatile int n) { return derin(n + 1) + 1; }

int main() { std::cout << derin(0) << std::endl; }
