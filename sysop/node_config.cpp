// Reading a node's configuration with the door's steps.
#include "sysop/node_config.h"

#include "support/process_frame.h"
#include "support/runtime.h"
#include "sysop/file_state.h"
#include "sysop/held_run.h"

namespace ploven::sysop {

bool read_node_files(const std::string& directory, NodeFiles& files, std::string& reason) {
  if (!enter_directory(directory, reason)) {
    reason = directory + ": " + reason;
    return false;
  }
  if (state_of("PLOVEN.CFG").presence != Presence::found) {
    reason = directory + "/PLOVEN.CFG: no such file";
    return false;
  }
  reset_process_frame();
  continue_on_error();
  Door door;
  read_configuration(door);
  reset_process_frame();
  files.config = door.config;
  files.register_name = door.config.register_dir + "MWORK\\PLOVEN.DAT";
  files.log_name = door.config.log_path;
  return true;
}

}  // namespace ploven::sysop
