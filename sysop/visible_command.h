// ploven visible: standard input shown line by line, for a log that a terminal shows.
#pragma once

#include "sysop/commands.h"

namespace ploven::sysop {

Command add_visible_command(CLI::App& app);

}  // namespace ploven::sysop
