// plovchk: the caller-ID verification door. It compares the number the caller-ID front end
// put into the node's batch file with the data phone number of the drop file; a new match is
// registered and logged, and the drop file gets the verified security level and more time.
#include "door/door.h"
#include "support/run/runtime.h"

namespace {

constexpr std::string_view usage =
    "Usage: plovchk [S]\n"
    "The caller-ID verification door, run by the board at a node in the directory of the node's\n"
    "PLOVEN.CFG, with TASK set to the node's task number. S leaves the task out of the batch\n"
    "file's name. Exit code 100: newly verified, 90: verified before, 0: no match.\n"
    "See plovchk(1).\n";

}  // namespace

int main(int argc, char** argv) {
  ploven::start_program(argc, argv);
  ploven::answer_help_or_version("plovchk", usage);
  ploven::continue_on_error();
  ploven::Door door;
  ploven::stop_program(ploven::run_door(door, ploven::RunContext{}));
}
