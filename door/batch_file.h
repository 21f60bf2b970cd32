// The node batch file's name: the caller-ID directory, the prefix, the node's task and the
// extension; and the task back from a batch file's name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "support/text.h"

namespace ploven {

// The name the door opens for the caller line of the node with task `task` (a run-time error,
// raised at `site`, when it is too long for a text).
Text batch_file_name(const Text& batch_dir, const Text& task, const Site& site = Site::current());

// The DOS pattern of every node's batch file in the caller-ID directory.
Text batch_file_pattern(const Text& batch_dir);

// The task whose batch file has the name `file_name` (without a directory, any letter case);
// none for a name that is not a batch file's.
std::optional<std::string> task_of_batch_file(std::string_view file_name);

}  // namespace ploven
