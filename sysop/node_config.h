// A node's PLOVEN.CFG read by the door's own configuration steps, the names of the register
// and the call log the door builds from it, and the task the node's door runs with.
#pragma once

#include <optional>
#include <string>

#include "door/door.h"
#include "sysop/outcome.h"

namespace ploven::sysop {

struct NodeFiles {
  Config config;
  // As door_files names them, from the node's directory.
  std::string register_name;
  std::string log_name;
};

// Reads the PLOVEN.CFG of `directory` as the door does; the problem names the directory or the
// file when it is not there.
Outcome<NodeFiles> read_node_files(const std::string& directory);

// The task of a node, and what told it.
struct NodeTask {
  std::optional<std::string> task;  // none: nothing in the node's setup tells it
  std::string source;
};

// The task of the node whose PLOVEN.CFG is in `directory`, from its own setup: the
// number its configuration directory's name ends in (node<N>, as the board wrappers name them
// and give TASK), or the one its node directory's name ends in, whichever has a batch file in the
// caller-ID directory, else the first of them; a node whose names end in no number has the task
// of the one batch file there.
NodeTask task_of_node(const Config& config, const std::string& directory);

}  // namespace ploven::sysop
