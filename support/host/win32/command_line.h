// The command tail inside a Windows command line.
#pragma once

#include <string_view>

namespace ploven {

// What follows the program name in `command_line`, as typed: blanks, quotes and all. The
// program name is found as Windows finds it: up to the closing quote when it begins with one
// (no backslash escapes inside), otherwise up to the first blank or tab.
std::string_view tail_after_program_name(std::string_view command_line);

}  // namespace ploven
