// Reading a node's configuration with the door's steps.
#include "sysop/node_config.h"

#include "door/door_files.h"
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
  if (state_of(config_file_name).presence != Presence::found) {
    reason = directory + "/" + std::string(config_file_name) + ": no such file";
    return false;
  }
  reset_process_frame();
  continue_on_error();
  Door door;
  read_configuration(door);
  reset_process_frame();
  files.config = door.config;
  const DoorFiles names = door_files(door.config, door.task_text);
  files.register_name = names.register_file;
  files.log_name = names.call_log;
  return true;
}

}  // namespace ploven::sysop
