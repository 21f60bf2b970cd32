// The list of ploven's subcommands, and the one way each of them ends.
#include "sysop/commands.h"

#include <utility>

#include "support/run/owner_work.h"
#include "sysop/callerline_command.h"
#include "sysop/dropfile_command.h"
#include "sysop/visible_command.h"
#include "sysop/wwiv_phone_command.h"

namespace ploven::sysop {

// Gives the subcommands one way to end: fail() throws a Failure, and run_command catches it,
// writes its message and returns its exit code. The table of subcommands and a shared validator
// complete the file.
void fail(int exit_code, std::string message) { throw Failure{exit_code, std::move(message)}; }

void write_message(const Messages& to, std::string_view message) {
  to.err << "ploven " << to.command << ": " << message << "\n";
}

int run_command(const Command& command, std::ostream& err) {
  const Messages messages{command.app->get_name(), err};
  try {
    std::string reason;
    // Inside the try, so that failing to become the owner is reported like any other Failure.
    // Exceptions of other types pass through.
    if (command.directory && !work_as_owner_of(command.directory(), reason))
      fail(exit_findings, reason);
    return command.run(messages);
  } catch (const Failure& failure) {
    write_message(messages, failure.message);
    return failure.exit_code;
  }
}

// The count is fixed in the header too; an entry too few would leave a null function pointer at
// the end.
const std::array<AddCommand, 9> commands = {add_explain,
                                            add_check,
                                            add_list,
                                            add_find,
                                            add_remove,
                                            add_callerline_command,
                                            add_dropfile_command,
                                            add_wwiv_phone_command,
                                            add_visible_command};

const CLI::Validator& telephone_number() {
  static const CLI::Validator validator(
      [](std::string& number) -> std::string {
        // One digit is enough: "555-1234" passes, "---" does not.
        for (const char c : number) {
          if (c >= '0' && c <= '9') return "";
        }
        return "a telephone number holds a digit: " + number;
      },
      "TELEPHONE");
  return validator;
}

}  // namespace ploven::sysop
