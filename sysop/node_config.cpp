// Reading a node's configuration with the door's steps, and finding its task.
#include "sysop/node_config.h"

#include <filesystem>
#include <set>
#include <vector>

#include "door/batch_file.h"
#include "support/host.h"
#include "support/process_frame.h"
#include "support/runtime.h"
#include "sysop/file_state.h"
#include "sysop/held_run.h"

namespace ploven::sysop {
namespace {

// The digits a name ends in (its last component, separators at its end left out), without
// leading zeros as the wrappers give TASK; empty when it ends in none.
std::string trailing_number(std::string_view name) {
  while (!name.empty() && (name.back() == '\\' || name.back() == '/' || name.back() == ':'))
    name.remove_suffix(1);
  std::size_t start = name.size();
  while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
  std::string_view digits = name.substr(start);
  if (digits.empty() || digits.size() > 5) return "";
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  return std::string(digits);
}

}  // namespace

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

NodeTask task_of_node(const Config& config) {
  std::set<std::string> present;  // the tasks of the batch files in the caller-ID directory
  std::vector<std::string> names;
  if (config.batch_dir.size() < max_text_length &&
      host::find_files(batch_file_pattern(config.batch_dir), host::FindKind::normal, names) ==
          DosError::none) {
    for (const std::string& name : names) {
      if (const auto task = task_of_batch_file(name)) present.insert(*task);
    }
  }
  const std::string here = std::filesystem::current_path().filename().string();
  const std::pair<std::string, std::string> candidates[] = {
      {trailing_number(here), "the name of its configuration directory " + here},
      {trailing_number(config.node_dir), "the name of its node directory " + config.node_dir}};
  for (const auto& [task, source] : candidates) {
    if (!task.empty() && present.contains(task)) return {task, source};
  }
  for (const auto& [task, source] : candidates) {
    if (!task.empty()) return {task, source};
  }
  if (present.size() == 1)
    return {*present.begin(), "the one node batch file in the caller-ID directory"};
  return {};
}

}  // namespace ploven::sysop
