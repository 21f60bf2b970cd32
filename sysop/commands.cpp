// The list of ploven's subcommands.
#include "sysop/commands.h"

#include "sysop/callerline_command.h"

namespace ploven::sysop {

int& exit_code() {
  static int code = exit_ok;
  return code;
}

const std::array<AddCommand, 1> commands = {add_callerline_command};

}  // namespace ploven::sysop
