// The setup doctor's look at one node: each mistake in its PLOVEN.CFG, its files and the lines
// the door reads, with the fix.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ploven::sysop {

struct Finding {
  std::string file;     // the file or directory at fault
  std::string problem;  // what is wrong, and what the door then does
  std::string fix;
};

struct NodeCheck {
  std::vector<Finding> findings;
  std::string node_directory;  // the node directory's absolute host path, when it exists
};

// Checks the node whose PLOVEN.CFG is in `directory` (entered for it), with TASK `task`.
NodeCheck check_node(const std::string& directory, const std::optional<std::string>& task);

}  // namespace ploven::sysop
