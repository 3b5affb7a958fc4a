/* A calendar clock that stands still, for repeatable runs: preloaded into a
   program, time() answers the number of seconds in FAKE_TIME. */
#include <stdlib.h>
#include <time.h>

time_t time(time_t* now) {
  const char* fixed = getenv("FAKE_TIME");
  const time_t value = fixed != NULL ? (time_t)strtoll(fixed, NULL, 10) : 0;
  if (now != NULL) {
    *now = value;
  }
  return value;
}
