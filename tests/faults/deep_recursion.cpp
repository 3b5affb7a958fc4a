// A finite recursion 50,000 calls deep, which a console's 8 MB stack holds.
#include <iostream>

int topla(int n) { return n == 0 ? 0 : n + topla(n - 1); }

int main() { std::cout << topla(50000) << std::endl; }
