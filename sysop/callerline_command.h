// ploven callerline: writes the caller line of one node from a caller-ID source.
#pragma once

#include <CLI/CLI.hpp>

namespace ploven::sysop {

void add_callerline_command(CLI::App& app);

}  // namespace ploven::sysop
