// The fixes that check offers, in the terms of the host it runs on: shell commands over host
// paths on Linux, the DOS commands and the file's properties on Windows.
#pragma once

#include <string>
#include <string_view>

#include "support/host/host_rights.h"

namespace ploven::sysop {

// The separator that ends a directory entry of PLOVEN.CFG in this host's spelling.
char entry_separator();

// A host path as a command line takes it.
std::string quoted(std::string_view host_path);

// Makes the missing directory `host_path`.
std::string make_directory_fix(std::string_view host_path);

// Gives `user` the right that `refusal` lacks.
std::string rights_fix(const host::DoorUser& user, const host::Refusal& refusal);

// Takes the Ctrl-Z bytes out of the file, while no door runs.
std::string ctrl_z_fix(std::string_view host_path);

// Ends every line of the file with CR LF, while no door runs.
std::string crlf_fix(std::string_view host_path);

}  // namespace ploven::sysop
