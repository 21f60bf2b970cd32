// The lines of a text file's bytes as the door's reads see them, for tools that look at a whole
// file at once: the one statement of the DOS line rule outside the channels.
#pragma once

#include <string_view>
#include <vector>

#include "support/channels/textfile.h"

namespace ploven {

// One line: its bytes without and with its line end (a last line may have none).
struct DosLine {
  std::string_view text;
  std::string_view bytes;
};

// The lines up to the first Ctrl-Z, and the bytes from the Ctrl-Z on, which no reader sees.
// A CR, with at most one LF after it, ends a line; a lone LF is data. With `accept_unix`, bytes
// without any CR are read as an input channel opened so reads them: each LF ends a line.
struct DosLines {
  std::vector<DosLine> lines;
  std::string_view after_text;
  bool unix_text = false;  // the LF-only reading applied
};
DosLines dos_lines(std::string_view bytes, TextInput input = TextInput::dos);

// The first line of `text` (not empty, no Ctrl-Z in it) by that rule, the LF-only one when
// `unix_text`: for a reader that takes the lines one at a time instead of all at once.
DosLine first_dos_line(std::string_view text, bool unix_text = false);

}  // namespace ploven
