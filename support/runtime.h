// The process frame: start, stop, run-time errors, the door's error rule, and the console.
#pragma once

#include <cstdint>
#include <source_location>
#include <string_view>

#include "process_frame.h"

namespace ploven {

// Where a support operation was called from; every operation takes it as its last argument,
// defaulted, so that a failure reports the call site in the program.
using Site = std::source_location;

// Errors from this number up always stop the program, whatever the mode.
inline constexpr std::int16_t first_fatal_error = 241;

// Thrown only to abandon the rest of a step under continue_on_error; `step` catches it.
struct StepAbandoned {
  std::int16_t number;
  std::uint32_t location;
};

// Start-up: takes the arguments for command_tail and sets the process frame up.
void start_program(int argc, char** argv);

void continue_on_error();

// Closes every channel and ends the process with the low 8 bits of `exit_code`.
[[noreturn]] void stop_program(std::int16_t exit_code);

// Raised by every failing support operation. In the default mode, or for a fatal number, or
// inside an error, or outside any step, it shows "Error N at pgm-ctr: L" and stops the program;
// otherwise it abandons the current step.
[[noreturn]] void runtime_error(std::int16_t number, const Site& site);

// The fixed positive number of a call site.
std::uint32_t location_of(const Site& site);

// A trapped numeric condition: the number replaces that of the next run-time error.
void set_pending_numeric_error(std::int16_t number);

void write_console(std::string_view text);
void console_line_end();

namespace detail {
// Counts the steps under way, so that an error outside any step stops the program.
struct StepScope {
  StepScope() { ++process_frame().open_steps; }
  ~StepScope() { --process_frame().open_steps; }
  StepScope(const StepScope&) = delete;
  StepScope& operator=(const StepScope&) = delete;
};
void step_abandoned();
}  // namespace detail

// Runs one step of a program under the error rule: a failure abandons the rest of the body.
// True when the body ran to its end.
template <class Body>
bool step(Body&& body) {
  detail::StepScope scope;
  try {
    body();
    return true;
  } catch (const StepAbandoned&) {
    detail::step_abandoned();
    return false;
  }
}

// A loop's test as a step of its own; a test that fails ends the loop.
template <class Test>
bool loop_test(Test&& test) {
  bool result = false;
  step([&] { result = test(); });
  return result;
}

}  // namespace ploven
