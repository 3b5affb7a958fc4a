/* A calendar clock that stands still, for repeatable runs: preloaded into a
   program, time() answers the number of seconds in FAKE_TIME. */
#include <stdint.h>
#include <stdlib.h>
#include <time.h>

static time_t fixed_time(time_t* now) {
  const char* fixed = getenv("FAKE_TIME");
  const time_t value = fixed != NULL ? (time_t)strtoll(fixed, NULL, 10) : 0;
  if (now != NULL) {
    *now = value;
  }
  return value;
}

#ifdef __APPLE__
/* macOS binds calls to the library that defines them, so the dynamic loader is
   asked to put fixed_time in the place of time (DYLD_INSERT_LIBRARIES). */
struct interposer {
  const void* replacement;
  const void* original;
};
__attribute__((used)) static const struct interposer interposers[]
    __attribute__((section("__DATA,__interpose"))) = {
        {(const void*)(uintptr_t)&fixed_time, (const void*)(uintptr_t)&time},
};
#else
/* Elsewhere the first definition loaded wins (LD_PRELOAD). */
time_t time(time_t* now) { return fixed_time(now); }
#endif
