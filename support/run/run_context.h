// What the caller of a program's run decides for it: what the run does to files, the clock it
// reads, what a stop does, the directory its names start from, and who hears of each step it
// abandons.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "support/channels/effects.h"
#include "support/channels/run_files.h"

namespace ploven {

// A stop ends the process (a program), or ends the run and returns to its caller with
// ProgramStopped (the sysop's tool, which runs the door to explain it).
enum class StopPolicy { end_process, return_to_caller };

// A step abandoned by a run-time error: its number and where the failing operation was called.
struct AbandonedStep {
  std::int16_t number = 0;
  std::uint32_t location = 0;
  std::string file;
  std::uint32_t line = 0;
  std::string function;
  bool stops = false;  // the error stops the run
};

struct RunContext {
  Effects* effects = &real_effects();
  // The local date and time that the run's readings of the clock give.
  std::function<host::LocalTime()> clock = host::local_time;
  StopPolicy stop = StopPolicy::end_process;
  // The host directory that names which are not absolute start from; empty: the process's
  // current directory.
  std::string base_directory;
  std::function<void(const AbandonedStep&)> on_abandoned;
};

}  // namespace ploven
