// The door program: its usage and its main routine.
#include "door/door_program.h"

#include "door/door.h"
#include "support/run/runtime.h"

namespace ploven {
namespace {

// Turns one process into one run of the door, whose result becomes the exit code.
constexpr std::string_view usage =
    "Usage: plovchk [S]\n"
    "The caller-ID verification door, run by the board at a node in the directory of the node's\n"
    "PLOVEN.CFG, with TASK set to the node's task number. S leaves the task out of the batch\n"
    "file's name. Exit code 100: newly verified, 90: verified before, 0: no match.\n"
    "See plovchk(1).\n";

}  // namespace

void run_door_program(int argc, char** argv, const RunContext& context) {
  start_program(argc, argv);
  answer_help_or_version("plovchk", usage);
  // Has to come before the run, whose steps count on going on after an error, as when an
  // unreadable register is scanned as empty.
  continue_on_error();
  Door door;
  stop_program(run_door(door, context));
}

}  // namespace ploven
