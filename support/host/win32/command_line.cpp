// The command tail inside a Windows command line.
#include "support/host/win32/command_line.h"

namespace ploven {

// Cuts the program name off a command line and keeps the blank after it: `"a b" /x` gives ` /x`.
// Without a closing quote or blank, the tail is empty.
std::string_view tail_after_program_name(std::string_view command_line) {
  std::size_t end = 0;
  if (!command_line.empty() && command_line.front() == '"') {
    end = command_line.find('"', 1);
    end = end == std::string_view::npos ? command_line.size() : end + 1;
  } else {
    end = command_line.find_first_of(" \t");
    if (end == std::string_view::npos) end = command_line.size();
  }
  return command_line.substr(end);
}

}  // namespace ploven
