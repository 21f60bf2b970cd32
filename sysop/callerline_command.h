// ploven callerline: writes the caller line of one node from a caller-ID source.
#pragma once

#include "sysop/commands.h"

namespace ploven::sysop {

Command add_callerline_command(CLI::App& app);

}  // namespace ploven::sysop
