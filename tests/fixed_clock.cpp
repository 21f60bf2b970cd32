// Put in front of a program with LD_PRELOAD by the tests: its wall clock reads the moment that
// PLOVEN_TEST_CLOCK gives in seconds since 1970, so that a test sees what the built program
// makes of a date it cannot wait for. Every other clock, and the wall clock without the
// variable, reads as the system has it.
#include <dlfcn.h>
#include <time.h>

#include <cstdlib>

extern "C" int clock_gettime(clockid_t clock, struct timespec* now) {
  using Real = int (*)(clockid_t, struct timespec*);
  static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "clock_gettime"));
  const char* fixed = std::getenv("PLOVEN_TEST_CLOCK");
  if (clock != CLOCK_REALTIME || fixed == nullptr) return real(clock, now);
  now->tv_sec = static_cast<time_t>(std::strtoll(fixed, nullptr, 10));
  now->tv_nsec = 0;
  return 0;
}
