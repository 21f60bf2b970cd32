// The door's run with every write held back: the door's own steps decide, in the directory of a
// node's PLOVEN.CFG, and what they would change and where they fail is recorded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "door/door.h"
#include "support/held_back.h"

namespace ploven::sysop {

struct HeldRun {
  Door door;  // every value of the door after the run
  HeldBack record;
  std::int16_t exit_code = 0;
};

// Runs the door in the current directory with TASK set to `task` (the environment's when none
// is given) and the command tail `tail`. The run is the program's own: its process frame is
// reset before and after.
void run_held_back(HeldRun& run, const std::optional<std::string>& task, const std::string& tail);

// Moves into `directory`; false, with the reason in `reason`, when it cannot.
bool enter_directory(const std::string& directory, std::string& reason);

}  // namespace ploven::sysop
