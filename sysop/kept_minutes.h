// The time limit of a node's caller line, raised where the door would otherwise leave a newly
// verified caller fewer minutes than his drop file gives him now.
#pragma once

#include <string>

namespace ploven::sysop {

struct KeptMinutes {
  bool raise = false;       // field 4 must be raised; `line` holds the caller line raised
  bool can_raise = true;    // false: the line has no field 4 between blanks to raise
  std::string line;         // the caller line as the door read it, field 4 raised
  std::string time_limit;   // field 4 as it is
  std::string raised_to;    // field 4 in `line`
  std::string old_minutes;  // line 19 as the door reads it
  std::string new_minutes;  // line 19 the door would write with the time limit as it is
};

// Runs the door held back (nothing written) in the current directory, the node's, for `task`.
// A run that would verify the caller now and cap line 19 of his drop file below what it holds
// needs a time limit of at least the old minutes plus the minutes the node record says are used:
// the door caps the sum of bonus and old minutes at the time limit less the used minutes, so no
// cap then falls below the old minutes, and a caller with fewer left still gains the bonus up to
// it. A cut that comes from a bonus below 0 is the sysop's setting, which no limit undoes: left
// alone. Every other byte of the line, the number among them, stays as the door read it.
KeptMinutes minutes_to_keep(const std::string& task);

}  // namespace ploven::sysop
