// plovchk: the caller-ID verification door. It compares the number the caller-ID front end
// put into the node's batch file with the data phone number of the drop file; a new match is
// registered and logged, and the drop file gets the verified security level and more time.
#include "door/door_program.h"

int main(int argc, char** argv) { ploven::run_door_program(argc, argv, ploven::RunContext{}); }
