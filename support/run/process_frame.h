// The one object that holds the state of the running program.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/channels/channel.h"
#include "support/run/run_context.h"

namespace ploven {

enum class ErrorMode { stop, continue_on_error };

struct ProcessFrame {
  std::int16_t exit_code = 0;
  std::int16_t error_number = 0;
  ErrorMode error_mode = ErrorMode::stop;
  bool in_error = false;
  std::int16_t pending_numeric_error = 0;
  int open_steps = 0;
  std::string command_tail;  // as the host gives it
  ChannelTable channels;
  std::function<void()> before_stop;  // see set_before_stop
  RunContext context;                 // what the run does to files and what a stop does
};

namespace detail {
extern ProcessFrame the_process_frame;
}

inline ProcessFrame& process_frame() { return detail::the_process_frame; }

// Back to the state at start-up, every channel closed (for tests that run many programs' worth
// of operations in one process).
void reset_process_frame();

}  // namespace ploven
