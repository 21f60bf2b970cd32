// What a held-back door run shows: its inputs as the door saw them, its decision, the changes it
// would make and the steps that would fail, gathered from the run's values and its record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/host/host.h"
#include "support/host/host_rights.h"
#include "support/values/number.h"
#include "sysop/file_state.h"
#include "sysop/held_run.h"

namespace ploven::sysop {

struct ConfigEntry {
  int line = 0;
  std::string name;
  std::string value;
};

// What the door's user may do with a file, as far as the door needs it: none when the door
// does not need it (or the name leads nowhere).
struct FileRights {
  std::optional<bool> read, write;  // the file as it is
  std::optional<bool> make;         // a missing file made
  std::optional<bool> replace;      // the file put in place anew (its directory written)
};

struct DoorFile {
  std::string role;  // what the door uses the file for
  std::string name;  // the name the door builds
  FileState state;
  FileRights rights;
};

struct Field {
  int number = 0;
  int start = 0;  // 1-based
  std::string text;
};

struct Allowance {
  std::int16_t bonus_minutes = 0;
  std::int16_t old_minutes = 0;
  Number sum = 0;
  Number time_limit = 0;
  std::int16_t used_minutes = 0;
  bool capped = false;
  std::string minutes_text;
};

struct LineChange {
  int line = 0;
  std::optional<std::string> old_line, new_line;  // none: the file has no such line
};

struct Appended {
  std::string file;
  std::vector<std::string> lines;
  std::string cut_line;         // what the append cuts off first: a killed writer's unfinished line
  bool ends_last_line = false;  // the append first ends a last line that has no line end
};

// A file the run would make, change or remove, as one edit: from byte `at` on, `removed` bytes
// of the file as it is give way to `inserted` (a made file: all of it inserted at 0).
struct FileChange {
  std::string file;  // host path
  std::string kind;  // made, changed, removed
  std::uint64_t at = 0;
  std::uint64_t removed = 0;
  std::string inserted;
};

struct FailedStep {
  std::int16_t number = 0;
  std::string meaning;
  std::string step;  // the door's step group: read_configuration, register_caller, ...
  std::string source;
  std::uint32_t line = 0;
  std::uint32_t location = 0;  // as "Error N at pgm-ctr: L" would show it
};

// How old the caller line is: the front end writes the batch file for each call, before the
// board writes the drop file, so a batch file older than the drop file is likely an earlier
// call's.
struct CallerLineAge {
  std::int64_t seconds = 0;   // since the batch file was last written
  std::int64_t older_by = 0;  // than the drop file; 0: not older
};

// What a run that the door ends with an exit code does not do of what that code stands for: the
// effect, in words, and the failed steps that keep it from happening.
struct Shortfall {
  std::string effect;  // "DOOR.SYS would not be raised", ...
  std::vector<FailedStep> steps;
};

struct Explanation {
  std::int16_t exit_code = 0;
  std::string task_text;
  std::string command_word;
  std::vector<ConfigEntry> config;
  std::vector<DoorFile> files;
  std::string caller_line;
  std::optional<CallerLineAge> caller_line_age;  // none: the batch file or drop file is not there
  std::vector<Field> fields;
  std::string caller_number, time_limit_text, phone_raw, phone_number;
  std::int16_t used_minutes = 0;
  bool numbers_equal = false;
  bool caller_number_has_digit = false;
  std::optional<std::size_t> first_difference;  // 1-based; none when the two are equal
  bool register_scanned = false;
  bool registered = false;
  std::optional<Allowance> allowance;  // for a run that rewrites the drop file
  std::string drop_file;               // its host path
  std::vector<LineChange> drop_lines;  // the lines of DOOR.SYS that would change
  std::vector<Appended> appended;      // the lines the register and the call log would gain
  std::vector<FileChange> changes;
  std::vector<LockWait> lock_waits;  // locks another process holds now, which the door waits for
  std::vector<FailedStep> failed_steps;
  bool stopped = false;
  // The node has no NWORK directory: the door reads no time record and counts the minutes used
  // as 0, as it is meant to (its steps that fail for it are not among failed_steps).
  bool node_time_record_absent = false;
  std::vector<Shortfall> shortfalls;
  std::string summary;  // the outcome in one line, the shortfalls and their steps in it
};

// `user` is the one the door runs as, whose rights to the files are shown.
Explanation explain_run(const HeldRun& run, const host::DoorUser& user);

}  // namespace ploven::sysop
