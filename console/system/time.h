/* The C library's <time.h>, with the process's clocks that a console's has:
 * CLOCK_PROCESS_CPUTIME_ID and CLOCK_THREAD_CPUTIME_ID, which the page
 * answers with the time the program has spent running (clock_wasi.cpp
 * defines them). This header is found before the C library's own. */
#ifndef CONSOLE_SYSTEM_TIME_H
#define CONSOLE_SYSTEM_TIME_H

#include_next <time.h>

#ifndef CLOCK_PROCESS_CPUTIME_ID
#ifdef __cplusplus
extern "C" {
#endif
extern const struct __clockid _CLOCK_PROCESS_CPUTIME_ID;
extern const struct __clockid _CLOCK_THREAD_CPUTIME_ID;
#ifdef __cplusplus
}
#endif
#define CLOCK_PROCESS_CPUTIME_ID (&_CLOCK_PROCESS_CPUTIME_ID)
#define CLOCK_THREAD_CPUTIME_ID (&_CLOCK_THREAD_CPUTIME_ID)
#endif

#endif
