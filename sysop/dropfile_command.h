// ploven dropfile: one line of a drop file, read as the door reads it.
#pragma once

#include <string>

#include "sysop/commands.h"

namespace ploven::sysop {

Command add_dropfile_command(CLI::App& app);

// The directory that holds the file `name`, as a DOS name: the current one for a bare name.
std::string directory_of_file(const std::string& name);

}  // namespace ploven::sysop
