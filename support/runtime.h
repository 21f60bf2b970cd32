// The process frame: start, stop, run-time errors, the door's error rule, and the console.
#pragma once

#include <cstdint>
#include <functional>
#include <source_location>
#include <string_view>

#include "process_frame.h"

namespace ploven {

// Where a support operation was called from; every operation takes it as its last argument,
// defaulted, so that a failure reports the call site in the program.
using Site = std::source_location;

// The run-time error numbers, as the messages show them.
namespace errors {
inline constexpr std::int16_t bad_argument = 5;  // also an invalid numeric operation
inline constexpr std::int16_t overflow = 6;
inline constexpr std::int16_t out_of_memory = 7;
inline constexpr std::int16_t division_by_zero = 11;
inline constexpr std::int16_t out_of_string_space = 14;
inline constexpr std::int16_t text_too_long = 15;  // a text or a line read
inline constexpr std::int16_t out_of_paper = 27;
inline constexpr std::int16_t internal_error = 51;  // a condition of DOS's not expected
inline constexpr std::int16_t bad_channel = 52;     // the channel is not open
inline constexpr std::int16_t file_not_found = 53;
inline constexpr std::int16_t bad_file_mode = 54;  // the operation does not fit the mode
inline constexpr std::int16_t file_already_open = 55;
inline constexpr std::int16_t device_error = 57;  // also a short write to a device
inline constexpr std::int16_t file_already_exists = 58;
inline constexpr std::int16_t bad_record_length = 59;
inline constexpr std::int16_t disk_full = 61;
inline constexpr std::int16_t input_past_end = 62;
inline constexpr std::int16_t bad_record_number = 63;
inline constexpr std::int16_t bad_file_name = 64;
inline constexpr std::int16_t too_many_files = 67;
inline constexpr std::int16_t device_unavailable = 68;
inline constexpr std::int16_t permission_denied = 70;  // also a sharing or lock violation
inline constexpr std::int16_t disk_not_ready = 71;
inline constexpr std::int16_t disk_media_error = 72;
inline constexpr std::int16_t rename_across_disks = 74;
inline constexpr std::int16_t path_file_access_error = 75;
inline constexpr std::int16_t path_not_found = 76;
inline constexpr std::int16_t memory_control_failure = 241;
inline constexpr std::int16_t internal_inconsistency = 242;
}  // namespace errors

// Errors from this number up always stop the program, whatever the mode.
inline constexpr std::int16_t first_fatal_error = errors::memory_control_failure;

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

// While it lives, a failing operation ends its step whatever the program's mode; the mode is put
// back afterwards (for the sysop's tool, whose own errors are not the door's).
class ContinueOnErrorScope {
 public:
  ContinueOnErrorScope();
  ~ContinueOnErrorScope();
  ContinueOnErrorScope(const ContinueOnErrorScope&) = delete;
  ContinueOnErrorScope& operator=(const ContinueOnErrorScope&) = delete;

 private:
  ErrorMode saved_;
};

// Closes every channel and ends the process with the low 8 bits of `exit_code` (in a held-back
// run throws ProgramStopped).
[[noreturn]] void stop_program(std::int16_t exit_code);

// An action that runs once before the program ends, whichever way: in stop_program before the
// channels close, and in a run-time error stop before its message, so that what the program
// has gathered to write (the rebuild's batch of new register lines) is written all the same.
// A failure inside the action stops the program with that failure's message instead. A later
// call replaces the action; an empty one clears it.
void set_before_stop(std::function<void()> action);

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
