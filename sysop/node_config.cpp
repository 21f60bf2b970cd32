// Reading a node's configuration with the door's steps, and finding its task.
#include "sysop/node_config.h"

#include <filesystem>
#include <set>
#include <system_error>
#include <vector>

#include "door/door_files.h"
#include "support/host/host.h"
#include "support/run/door_frame.h"
#include "support/run/run_context.h"
#include "support/run/runtime.h"
#include "sysop/file_state.h"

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
  // The length is tested before the zeros are dropped: "node007" gives "7", but "node000012" has
  // six digits and gives nothing. The loop below stops at one digit, so "node00" gives "0".
  if (digits.empty() || digits.size() > 5) return "";
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  return std::string(digits);
}

}  // namespace

Outcome<NodeFiles> read_node_files(const std::string& directory) {
  Outcome<NodeFiles> read;
  std::error_code error;
  if (!std::filesystem::is_directory(directory, error)) {
    read.problem = directory + ": " + (error ? error.message() : "not a directory");
    return read;
  }
  if (state_of(based_name(directory, config_file_name)).presence != Presence::found) {
    read.problem = directory + "/" + std::string(config_file_name) + ": no such file";
    return read;
  }
  NodeFiles& files = read.value;
  Door door;
  {
    // The frame must be declared after the context it refers to, so that it is destroyed first.
    // Both end with this block, once `door` is filled.
    RunContext context;
    context.base_directory = directory;
    const DoorFrameScope frame(context);
    read_configuration(door);
  }
  files.config = door.config;
  const DoorFiles names = door_files(door.config, door.task_text);
  files.register_name = based_name(directory, names.register_file);
  files.log_name = based_name(directory, names.call_log);
  return read;
}

NodeTask task_of_node(const Config& config, const std::string& directory) {
  std::set<std::string> present;  // the tasks of the batch files in the caller-ID directory
  std::vector<std::string> names;
  // An overlong directory name or a failed search leaves `present` empty; the numbers in the names
  // then decide alone.
  if (config.batch_dir.size() < max_text_length &&
      host::find_files(based_name(directory, batch_file_pattern(config)), host::FindKind::normal,
                       names) == DosError::none) {
    for (const std::string& name : names) {
      // Several files of one task count once, which the size test at the end relies on.
      if (const auto task = task_of_batch_file(name)) present.insert(*task);
    }
  }
  std::error_code error;
  // The canonical path gives "." or a path ending in a slash a real last component to take digits
  // from.
  const std::filesystem::path whole = std::filesystem::canonical(directory, error);
  const std::string here = (error ? std::filesystem::path(directory) : whole).filename().string();
  const std::pair<std::string, std::string> candidates[] = {
      {trailing_number(here), "the name of its configuration directory " + here},
      {trailing_number(config.node_dir), "the name of its node directory " + config.node_dir}};
  // With names ending in 2 and 5, a batch file for 5 alone gives "5"; files for both or for
  // neither give "2".
  for (const auto& [task, source] : candidates) {
    if (!task.empty() && present.contains(task)) return {task, source};
  }
  for (const auto& [task, source] : candidates) {
    if (!task.empty()) return {task, source};
  }
  // Two or more tasks leave the choice open, and the result is then empty.
  if (present.size() == 1)
    return {*present.begin(), "the one node batch file in the caller-ID directory"};
  return {};
}

}  // namespace ploven::sysop
