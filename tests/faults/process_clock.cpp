// The process's clocks: clock() and CLOCK_PROCESS_CPUTIME_ID.
#include <ctime>
#include <iostream>

// Prints whether clock() did not go backwards over a busy loop, then clock_gettime()'s result, 0
// on success.
int main() {
  const std::clock_t start = std::clock();
  timespec ran{};
  const int got = clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ran);
  // volatile keeps the additions from being optimised away.
  volatile int work = 0;
  for (int i = 0; i < 1000000; ++i) {
    work = work + 1;
  }
  std::cout << (std::clock() >= start) << ' ' << got << std::endl;
}
