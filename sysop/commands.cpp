// The list of ploven's subcommands.
#include "sysop/commands.h"

#include "sysop/callerline_command.h"
#include "sysop/dropfile_command.h"

namespace ploven::sysop {

int& exit_code() {
  static int code = exit_ok;
  return code;
}

const std::array<AddCommand, 7> commands = {
    add_explain,         add_check, add_list, add_find, add_remove, add_callerline_command,
    add_dropfile_command};

const CLI::Validator& telephone_number() {
  static const CLI::Validator validator(
      [](std::string& number) -> std::string {
        for (const char c : number) {
          if (c >= '0' && c <= '9') return "";
        }
        return "a telephone number holds a digit: " + number;
      },
      "TELEPHONE");
  return validator;
}

}  // namespace ploven::sysop
