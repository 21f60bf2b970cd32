// The setup doctor's look at one node: each mistake in its PLOVEN.CFG, its files, the rights of
// the door's user and the lines the door reads, with the fix.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "support/host/host_rights.h"

namespace ploven::sysop {

struct Finding {
  std::string file;     // the file or directory at fault
  std::string problem;  // what is wrong, and what the door then does
  std::string fix;
};

struct NodeCheck {
  std::vector<Finding> findings;
  std::vector<Finding> notes;  // what could not be checked now, and why; no fault (no fix)
  std::string node_directory;  // the node directory's absolute host path, when it exists
};

struct CheckSetup {
  std::optional<std::string> task;  // none: the node's own, from its setup
  host::DoorUser user;              // the user the board runs the door as
  bool user_named = false;          // given by the sysop (otherwise the one running check)
};

// Checks the node whose PLOVEN.CFG is in `directory`; the current directory stays as it is.
NodeCheck check_node(const std::string& directory, const CheckSetup& setup);

}  // namespace ploven::sysop
