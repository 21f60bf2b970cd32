// A node's PLOVEN.CFG read by the door's own configuration steps, and the names of the register
// and the call log the door builds from it.
#pragma once

#include <string>

#include "door/door.h"

namespace ploven::sysop {

struct NodeFiles {
  Config config;
  std::string register_name;  // as door_files names it
  std::string log_name;       // log_path
};

// Moves into `directory` and reads its PLOVEN.CFG as the door does; false, with the reason in
// `reason` (naming the file), when the directory or the file is not there.
bool read_node_files(const std::string& directory, NodeFiles& files, std::string& reason);

}  // namespace ploven::sysop
