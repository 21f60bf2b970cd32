// The door program's main routine: plovchk runs it with the run context of a call on the board.
#pragma once

#include "support/run/run_context.h"

namespace ploven {

// Starts the program, answers --help and --version, runs the door over `context` and ends the
// process with the door's exit code.
[[noreturn]] void run_door_program(int argc, char** argv, const RunContext& context);

}  // namespace ploven
