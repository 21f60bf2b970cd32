// The names of the files that the door, the rebuild and the sysop's tool share, spelled once.
#pragma once

#include <string_view>

namespace ploven {

// The configuration, in the directory the board runs the door in, and in the register's
// directory for vornaq.
inline constexpr std::string_view config_file_name = "PLOVEN.CFG";

// The register, in the register's directory (the door's MWORK under the configuration's
// register_dir; the directory vornaq is run in).
inline constexpr std::string_view register_file_name_only = "PLOVEN.DAT";

}  // namespace ploven
