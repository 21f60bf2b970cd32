// The process frame, the run-time error stop, the door's error rule, and the console.
#include "support/run/runtime.h"

#include <algorithm>
#include <cfenv>
#include <string>
#include <utility>

#include "support/host/host.h"
#include "support/run/process_frame.h"
#include "support/values/dos_name.h"

namespace ploven {

ProcessFrame detail::the_process_frame;

void reset_process_frame() {
  ProcessFrame& frame = process_frame();
  frame.channels.close_all();
  frame = ProcessFrame{};
}

namespace {

void reset_floating_point() {
  std::feclearexcept(FE_ALL_EXCEPT);
  std::fesetround(FE_TONEAREST);
}

// Takes the action out before it runs, so that a failure inside it stops without running it again.
void run_before_stop() {
  if (std::function<void()> action = std::exchange(process_frame().before_stop, {})) action();
}

}  // namespace

void start_program(int argc, char** argv) {
  reset_process_frame();
  ProcessFrame& frame = process_frame();
  // Windows keeps the tail as it was typed.
  frame.command_tail = host::command_tail_text(argc, argv);
  reset_floating_point();
}

void answer_help_or_version(std::string_view program, std::string_view usage) {
  // On Windows the tail is as typed, with the blank after the program's name.
  std::string_view tail = process_frame().command_tail;
  tail.remove_prefix(std::min(tail.find_first_not_of(' '), tail.size()));
  if (tail == "--help") {
    host::write_standard_output(usage);
  } else if (tail == "--version") {
    host::write_standard_output(std::string(program) + " " + PLOVEN_VERSION + "\n");
  } else {
    return;
  }
  host::exit_process(0);
}

void continue_on_error() { process_frame().error_mode = ErrorMode::continue_on_error; }

void set_before_stop(std::function<void()> action) {
  process_frame().before_stop = std::move(action);
}

void stop_program(std::int16_t exit_code) {
  run_before_stop();
  ProcessFrame& frame = process_frame();
  frame.exit_code = exit_code;
  frame.channels.close_all();
  if (frame.context.stop == StopPolicy::return_to_caller) throw ProgramStopped{exit_code};
  host::exit_process(static_cast<std::uint16_t>(exit_code) & 0xFF);
}

// File tag, line and column in decimal: "Error 53 at pgm-ctr: 12045017" is line 45, column 17
// of the file with tag 12. The tag tells the files of one program apart.
std::uint32_t location_of(const Site& site) {
  std::uint32_t hash = 2166136261u;
  for (const char c : base_name(site.file_name())) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  }
  const std::uint32_t tag = hash % 400 + 1;
  return tag * 10'000'000u + std::min<std::uint32_t>(site.line(), 9999) * 1000 +
         std::min<std::uint32_t>(site.column(), 999);
}

void set_pending_numeric_error(std::int16_t number) {
  ProcessFrame& frame = process_frame();
  if (frame.pending_numeric_error == 0) frame.pending_numeric_error = number;
}

void runtime_error(std::int16_t number, const Site& site) {
  ProcessFrame& frame = process_frame();
  reset_floating_point();
  if (frame.pending_numeric_error != 0) {
    number = frame.pending_numeric_error;
    frame.pending_numeric_error = 0;
  }
  frame.error_number = number;
  const std::uint32_t location = location_of(site);
  const bool skippable = frame.error_mode == ErrorMode::continue_on_error &&
                         number < first_fatal_error && !frame.in_error && frame.open_steps > 0;
  frame.in_error = true;
  if (frame.context.on_abandoned) {
    frame.context.on_abandoned(
        {number, location, site.file_name(), site.line(), site.function_name(), !skippable});
  }
  if (skippable) throw StepAbandoned{};
  // The caller hears of the error; the message is for a program's console.
  if (frame.context.stop == StopPolicy::return_to_caller) stop_program(frame.exit_code);

  run_before_stop();
  console_line_end();
  std::string message = "Error " + std::to_string(number);
  if (location != 0) message += " at pgm-ctr: " + std::to_string(location);
  write_console(message);
  stop_program(frame.exit_code);
}

namespace detail {

void step_abandoned() { process_frame().in_error = false; }

}  // namespace detail

void write_console(std::string_view text) { host::write_console(text); }

void console_line_end() { host::write_console("\n"); }

}  // namespace ploven
