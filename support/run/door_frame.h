// The way into the door's frame, and out again, for a tool that runs the door or reads and writes
// files by the door's rules (the sysop's tool, the fuzz targets): its own errors are not the
// door's.
#pragma once

#include <string>

#include "support/run/process_frame.h"

namespace ploven {

// While it lives, the process frame is a fresh one, as at start-up, but for the exit code, which a
// stop inside ends the program with as before: each failing operation ends only its step
// (continue_on_error), with `context` for what the run does to files and what a stop does, and
// `command_tail` as the program's. When it ends, whichever way, every channel opened inside is
// closed and the frame is the one it found again.
class DoorFrameScope {
 public:
  explicit DoorFrameScope(RunContext context = {}, std::string command_tail = {});
  ~DoorFrameScope();
  DoorFrameScope(const DoorFrameScope&) = delete;
  DoorFrameScope& operator=(const DoorFrameScope&) = delete;

  // The number of the run-time error that abandoned the last step inside; 0 when none did.
  std::int16_t last_error() const { return process_frame().error_number; }

 private:
  ProcessFrame outer_;
};

}  // namespace ploven
