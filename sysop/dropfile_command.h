// ploven dropfile: one line of a drop file, read as the door reads it.
#pragma once

#include "sysop/commands.h"

namespace ploven::sysop {

Command add_dropfile_command(CLI::App& app);

}  // namespace ploven::sysop
