// A run with its writes held back: the channels read the real files, but whatever the run would
// create, write, cut, replace or delete goes into a record instead of onto the disk, and every
// step it abandons is noted. The sysop's tool explains a door run this way, with the door's own
// steps.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host.h"

namespace ploven {

// What a held-back run would have done to one file, named by its host path.
struct HeldChange {
  std::string file;
  std::optional<std::string> old_bytes;  // none: the run would have made the file
  std::optional<std::string> new_bytes;  // none: the run would have removed it
};

// A step abandoned by a run-time error: its number and where the failing operation was called.
struct AbandonedStep {
  std::int16_t number = 0;
  std::uint32_t location = 0;
  std::string file;
  std::uint32_t line = 0;
  std::string function;
};

struct HeldBack {
  std::vector<HeldChange> changes;  // in the order the run first touched the files
  std::vector<AbandonedStep> abandoned;
  bool stopped = false;  // a run-time error stopped the run
};

// The record of the running program's held-back run, or nullptr when its writes are real.
HeldBack* held_back();

// The changes that leave a file other than it was: a file opened for writing and left as it was
// is none.
std::vector<HeldChange> real_changes(const HeldBack& record);

// The open of a file for writing in a held-back run: `name` must be openable with `access` (or,
// when it is missing, creatable: its directory exists), and `file` becomes a private copy of it
// (empty for a file that would be made), whose bytes are recorded as the file's new ones when
// its channel closes; `held_path` is the file's host path. The null device is opened as it is.
DosError hold_file(std::string_view name, host::Access access, host::Share share, host::File& file,
                   std::string& held_path);

// A scratch file of a held-back run: a private file, recorded only when it replaces another.
DosError hold_new_file(std::string_view name, host::File& file);

// The bytes of a private copy are the new bytes of its file (at the close of its channel).
DosError record_held_file(const std::string& held_path, host::File& file);

// A scratch file put in the place of `to`, a file deleted, a file renamed: recorded, not done.
DosError record_replace(host::File& from, std::string_view to);
DosError record_delete(std::string_view name);
DosError record_rename(std::string_view old_name, std::string_view new_name);

// Whether delete_unused_file would delete the file: a plain file that no run has in use.
bool would_delete_unused(std::string_view name);

}  // namespace ploven
