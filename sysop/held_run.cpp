// Running the door with its effects on files recorded.
#include "sysop/held_run.h"

#include <cstdlib>

#include "support/run/door_frame.h"
#include "support/run/runtime.h"

namespace ploven::sysop {
namespace {

// Runs the door inside this process with a recorder in place of its file effects, and leaves its
// values, abandoned steps and exit code in the HeldRun. TASK is set before the run and stays set
// after it. The process frame is cleared first, and only then given the command tail.
void set_task(const std::string& task) {
#ifdef _WIN32
  _putenv_s("TASK", task.c_str());
#else
  setenv("TASK", task.c_str(), 1);
#endif
}

}  // namespace

void run_held_back(HeldRun& run, const std::optional<std::string>& task, const std::string& tail,
                   const std::string& base_directory) {
  if (task) set_task(*task);
  RunContext context;
  context.effects = &run.recording;
  context.stop = StopPolicy::return_to_caller;
  context.base_directory = base_directory;
  run.base_directory = base_directory;
  context.on_abandoned = [&run](const AbandonedStep& step) {
    run.abandoned.push_back(step);
    run.stopped = step.stops;
  };
  // The door's stop closes every channel that is still open; the frame's end closes them too
  // when the door returns instead.
  const DoorFrameScope frame(context, tail);
  try {
    run.exit_code = run_door(run.door, context);
  } catch (const ProgramStopped& stopped) {
    run.exit_code = stopped.exit_code;
  }
}

}  // namespace ploven::sysop
