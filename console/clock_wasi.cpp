// The process's clock in a browser page (WebAssembly, WASI): clock() and
// CLOCK_PROCESS_CPUTIME_ID (console/system/time.h) give the time the program has spent running,
// as a console's do. The page's clock for the process leaves out the time
// the program waited for its input, for a key or in a sleep, which a
// console's process clock does not count either. (The C library's own
// emulation counts from the start on the wall clock, waits and all.)
//
// Every clock reading goes to the page as the console's clock_time_get,
// which takes no precision: WASI's takes it as a 64-bit integer, which a
// browser hands the page as a BigInt made for each call, garbage that a loop
// on the clock makes millions of, which WebKit is slow to collect. (The
// linker sends the C library's calls of WASI's here: --wrap in toolchain.js.)
#include <wasi/api.h>

#include <ctime>

// A clock as the C library names one: WASI's number for it.
struct __clockid {
  __wasi_clockid_t id;
};

extern "C" {

// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
const __clockid _CLOCK_PROCESS_CPUTIME_ID = {__WASI_CLOCKID_PROCESS_CPUTIME_ID};
const __clockid _CLOCK_THREAD_CPUTIME_ID = {__WASI_CLOCKID_THREAD_CPUTIME_ID};

// times() and getrusage() of the C library's emulation ask this one.
clock_t __clock() {
  timespec now{};
  if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now) != 0) {
    return static_cast<clock_t>(-1);
  }
  constexpr long long kNanosecondsPerTick = 1000000000LL / CLOCKS_PER_SEC;
  return static_cast<clock_t>(static_cast<long long>(now.tv_sec) * CLOCKS_PER_SEC +
                              now.tv_nsec / kNanosecondsPerTick);
}

clock_t clock() { return __clock(); }

__attribute__((import_module("console"), import_name("clock_time_get"))) __wasi_errno_t
console_clock_time_get(__wasi_clockid_t id, __wasi_timestamp_t* time);

// What the C library's time(), clock_gettime() and the rest call.
__wasi_errno_t __wrap___wasi_clock_time_get(__wasi_clockid_t id, __wasi_timestamp_t /*precision*/,
                                            __wasi_timestamp_t* time) {
  return console_clock_time_get(id, time);
}
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

}  // extern "C"
