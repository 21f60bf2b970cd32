// The fixes that check offers, in the terms of the host it runs on: whole shell commands over
// host paths on Linux, each run as the user it must be (the board's user for what makes or
// rewrites the board's files, root for what only root may change); the DOS commands and the
// file's properties on Windows.
#pragma once

#include <string>
#include <string_view>

#include "support/host/host_rights.h"

namespace ploven::sysop {

// The users a fix is for: the board's, who runs the door, and the one running check.
struct FixUsers {
  host::DoorUser board;
  host::DoorUser running;
};

// The separator that ends a directory entry of PLOVEN.CFG in this host's spelling.
char entry_separator();

// A host path in this host's spelling: the separators a DOS name may hold made the host's.
std::string host_spelling(std::string_view path);

// A host path as a command line takes it.
std::string quoted(std::string_view host_path);

// Makes the missing directory `host_path`, every missing level of it, as the board's user.
std::string make_directory_fix(const FixUsers& users, std::string_view host_path);

// Gives the board's user the right that `refusal` lacks.
std::string rights_fix(const FixUsers& users, const host::Refusal& refusal);

// Takes the Ctrl-Z bytes out of the file, while no door runs.
std::string ctrl_z_fix(const FixUsers& users, std::string_view host_path);

// Ends every line of the file with CR LF, while no door runs.
std::string crlf_fix(const FixUsers& users, std::string_view host_path);

// Puts `separator` at the end of line `line` of the text file, before its line end.
std::string end_line_fix(const FixUsers& users, std::string_view host_path, int line,
                         char separator);

// Takes the blanks off both ends of line `line` of the text file.
std::string trim_line_fix(const FixUsers& users, std::string_view host_path, int line);

// Writes vornaq's PLOVEN.CFG at `host_path` anew, with `log_path` on its line 3.
std::string rebuild_config_fix(const FixUsers& users, std::string_view host_path,
                               std::string_view log_path);

}  // namespace ploven::sysop
