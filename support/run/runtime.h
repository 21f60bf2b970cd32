// The process frame: start, stop, run-time errors, the door's error rule, and the console.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "support/run/process_frame.h"
#include "support/values/raise.h"

namespace ploven {

// Thrown only to abandon the rest of a step under continue_on_error; `step` catches it.
struct StepAbandoned {};

// Thrown by a stop in a run whose context returns to its caller (see run_context.h) instead of
// ending the process: the program that runs it reads what the run did.
struct ProgramStopped {
  std::int16_t exit_code = 0;
};

// Start-up: takes the arguments for command_tail and sets the process frame up.
void start_program(int argc, char** argv);

// A command tail of --help or --version alone, run by hand: the usage or the version goes to
// standard output and the program ends with exit code 0, before it opens any file.
void answer_help_or_version(std::string_view program, std::string_view usage);

void continue_on_error();

// Closes every channel and ends the process with the low 8 bits of `exit_code` (in a held-back
// run throws ProgramStopped).
[[noreturn]] void stop_program(std::int16_t exit_code);

// An action that runs once before the program ends, whichever way: in stop_program before the
// channels close, and in a run-time error stop before its message, so that what the program
// has gathered to write (the rebuild's batch of new register lines) is written all the same.
// A failure inside the action stops the program with that failure's message instead. A later
// call replaces the action; an empty one clears it.
void set_before_stop(std::function<void()> action);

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
