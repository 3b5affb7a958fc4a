// The benchmark's floor: the least a program of the collection does, one line
// written, built and linked as the programs are.
#include <iostream>

int main() { std::cout << "x\n"; }
