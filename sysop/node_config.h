// A node's PLOVEN.CFG read by the door's own configuration steps, and the names of the register
// and the call log the door builds from it.
#pragma once

#include <string>

#include "door/door.h"

namespace ploven::sysop {

struct NodeFiles {
  Config config;
  // As door_files names them, from the node's directory.
  std::string register_name;
  std::string log_name;
};

// Reads the PLOVEN.CFG of `directory` as the door does; false, with the reason in
// `reason` (naming the file), when the directory or the file is not there.
bool read_node_files(const std::string& directory, NodeFiles& files, std::string& reason);

}  // namespace ploven::sysop
