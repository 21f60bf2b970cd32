// The list of ploven's subcommands.
#include "sysop/commands.h"

namespace ploven::sysop {

int& exit_code() {
  static int code = exit_ok;
  return code;
}

const std::array<AddCommand, 1> commands = {add_explain};

}  // namespace ploven::sysop
