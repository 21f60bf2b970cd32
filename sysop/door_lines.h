// A text file's lines as the door reads them, for the checks of what the door will trip on: how
// many there are, which hold an LF that the door reads as data, and where one is too long.
#pragma once

#include <string>
#include <vector>

#include "support/channels/textfile.h"

namespace ploven::sysop {

struct DoorLines {
  bool opened = false;
  bool unix_text = false;    // read as LF lines (the file holds no CR)
  int count = 0;             // the lines up to the first that cannot be read
  std::vector<int> with_lf;  // the numbers (from 1) of the lines holding a lone LF
  int too_long_at = 0;       // the number of a line too long for a text; 0 for none
};

// Reads the file `name` (a DOS name, as the door gives it) with the door's own channel reading,
// one line at a time (a register may be long).
DoorLines door_lines(const std::string& name, TextInput input);

}  // namespace ploven::sysop
