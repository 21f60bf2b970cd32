// The register's lines as the door reads them, and the call-log line of each number.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sysop/outcome.h"

namespace ploven::sysop {

// One line of a DOS text file: its bytes without and with its line end.
struct TextLine {
  std::string text;
  std::string bytes;
};

// The lines of the text up to its first Ctrl-Z (a CR, with one LF after it, ends a line), and
// the bytes from the Ctrl-Z on, which no reader sees.
struct TextLines {
  std::vector<TextLine> lines;
  std::string after_text;
  std::string cut_line;  // appended_lines: the cut line left out, empty when there is none
};
TextLines text_lines(std::string_view bytes);
// The same for the register or the call log, which the programs append lines to: a cut line
// that a killed appender left at the end (support/channels/cut_line.h) is none of its lines, and a
// rewrite from these lines drops it, as the next append would.
TextLines appended_lines(std::string_view bytes);

// The bytes of the register without the lines of `number` in any written form (compared by
// their keys, support/values/number_key.h), and how many lines went.
std::string without_number(const TextLines& register_lines, std::string_view number, int& removed);

// What a call-log line tells of its caller.
struct LoggedCall {
  std::string date, time, name, city;
};

// The last call-log line of each registered number, by the number.
std::map<std::string, LoggedCall> logged_calls(std::string_view log_bytes);

// Reads a whole file by its DOS name: its bytes, or why it cannot be read.
Outcome<std::string> read_named_file(std::string_view name);

}  // namespace ploven::sysop
