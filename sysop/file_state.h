// Where a DOS-style name of the door leads on this host: the host file, and whether it is there
// or which directory on the way is missing.
#pragma once

#include <string>
#include <string_view>

namespace ploven::sysop {

enum class Presence { found, missing, directory_missing, bad_name };

struct FileState {
  std::string host_path;
  Presence presence = Presence::bad_name;
  std::string missing_directory;  // the name up to the first directory that is not there
};

// A name whose file is a link that leads to no file is missing, at the path the link leads to.
FileState state_of(std::string_view name);

// found, missing, "directory missing" or "bad name".
std::string_view presence_word(Presence presence);

}  // namespace ploven::sysop
