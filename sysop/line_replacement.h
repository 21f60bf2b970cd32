// A text file's bytes with the text of one of its lines, as the door reads the lines, replaced.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ploven::sysop {

// The bytes with the text of line `number` (from 1) replaced by `text`, its line end and every
// other byte as they were; nothing when the file has no such line. Lines are the door's: a CR
// (with one LF after it) ends a line, and a file without any CR has LF lines; a Ctrl-Z ends the
// file.
std::optional<std::string> with_line_replaced(std::string_view bytes, int number,
                                              std::string_view text);

}  // namespace ploven::sysop
