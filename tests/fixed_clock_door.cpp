// The door for the tests of its clock: plovchk's own main routine and door library, run with a
// wall clock that stands still at the moment PLOVEN_TEST_CLOCK gives (seconds since 1970, read
// in the door's time zone), so that a test sees what the door makes of a date it cannot wait
// for. Built for the tests alone; the door that ships reads the host's clock.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "door/door_program.h"

namespace {

// Exit code 2 with the reason: a test that forgot the moment sees no door run on the real clock.
[[noreturn]] void refuse(const char* reason) {
  std::fprintf(stderr, "fixed_clock_door: %s\n", reason);
  std::exit(2);
}

std::int64_t fixed_seconds() {
  const char* text = std::getenv("PLOVEN_TEST_CLOCK");
  if (text == nullptr) refuse("PLOVEN_TEST_CLOCK is not set");
  const std::string_view digits(text);
  std::int64_t seconds = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
  if (error != std::errc() || end != digits.data() + digits.size())
    refuse("PLOVEN_TEST_CLOCK is not a number of seconds");
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  ploven::RunContext context;
  context.clock = [time = ploven::host::local_time_at(fixed_seconds())] { return time; };
  ploven::run_door_program(argc, argv, context);
}
