// ploven dropfile: one line of a drop file, read as the door reads it.
#pragma once

#include <CLI/CLI.hpp>

namespace ploven::sysop {

void add_dropfile_command(CLI::App& app);

}  // namespace ploven::sysop
