// The door's run with its effects recorded: the door's own steps decide, from the directory of a
// node's PLOVEN.CFG, and what they would change and where they fail is recorded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "door/door.h"
#include "sysop/recording.h"

namespace ploven::sysop {

struct HeldRun {
  explicit HeldRun(RightsCheck rights = {}) : recording(std::move(rights)) {}

  Door door;  // every value of the door after the run
  Recording recording;
  std::vector<AbandonedStep> abandoned;
  bool stopped = false;  // a run-time error stopped the run
  std::int16_t exit_code = 0;
  std::string base_directory;  // the run's
};

// Runs the door from `base_directory` (empty: the current directory) with TASK set to `task`
// (the environment's when none is given) and the command tail `tail`. The run is the program's
// own: its process frame is reset before and after.
void run_held_back(HeldRun& run, const std::optional<std::string>& task, const std::string& tail,
                   const std::string& base_directory = "");

}  // namespace ploven::sysop
