// The names of the files the door opens, built from its configuration and task as the door builds
// them: every program that looks at a node's files takes them from here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "door/door.h"
#include "log/shared_names.h"
#include "support/values/text.h"

namespace ploven {

// The stem and extension of the scratch file that a rewrite makes beside the file it replaces
// (the door's of the drop file, in the node directory).
inline constexpr std::string_view scratch_stem = "PLOV";
inline constexpr std::string_view scratch_extension = ".TMP";

// Each name raises error 15 when it would be too long for a text, as the door's own join does.
Text batch_file_name(const Config& config, std::string_view task_text,
                     const Site& site = Site::current());
Text drop_file_name(const Config& config, const Site& site = Site::current());
Text node_time_record_name(const Config& config, const Site& site = Site::current());
Text register_file_name(const Config& config, const Site& site = Site::current());

// The DOS pattern of every node's batch file in the caller-ID directory.
Text batch_file_pattern(const Config& config);

// The task whose batch file has the name `file_name` (without a directory, any letter case);
// none for a name that is not a batch file's.
std::optional<std::string> task_of_batch_file(std::string_view file_name);

// The door's files for one configuration and task, as plain strings (no text limit): for the
// sysop's tools, which name a file that the door would fail to name as it is.
struct DoorFiles {
  std::string config;            // PLOVEN.CFG
  std::string batch_file;        // batch_dir + DERIZ + task + .BAT: its first line is the caller's
  std::string drop_file;         // node_dir + DOOR.SYS
  std::string node_time_record;  // node_dir + NWORK\DOORS.TMP
  std::string register_file;     // register_dir + MWORK\PLOVEN.DAT
  std::string call_log;          // log_path
  // vornaq's PLOVEN.CFG beside the register, in the directory vornaq is run in.
  std::string rebuild_config;  // register_dir + MWORK\PLOVEN.CFG
};
DoorFiles door_files(const Config& config, std::string_view task_text);

}  // namespace ploven
