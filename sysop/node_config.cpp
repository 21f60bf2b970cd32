// Reading a node's configuration with the door's steps.
#include "sysop/node_config.h"

#include <filesystem>
#include <system_error>

#include "door/door_files.h"
#include "support/process_frame.h"
#include "support/run_context.h"
#include "support/runtime.h"
#include "sysop/file_state.h"

namespace ploven::sysop {

bool read_node_files(const std::string& directory, NodeFiles& files, std::string& reason) {
  std::error_code error;
  if (!std::filesystem::is_directory(directory, error)) {
    reason = directory + ": " + (error ? error.message() : "not a directory");
    return false;
  }
  if (state_of(based_name(directory, config_file_name)).presence != Presence::found) {
    reason = directory + "/" + std::string(config_file_name) + ": no such file";
    return false;
  }
  reset_process_frame();
  continue_on_error();
  process_frame().context.base_directory = directory;
  Door door;
  read_configuration(door);
  reset_process_frame();
  files.config = door.config;
  const DoorFiles names = door_files(door.config, door.task_text);
  files.register_name = based_name(directory, names.register_file);
  files.log_name = based_name(directory, names.call_log);
  return true;
}

}  // namespace ploven::sysop
