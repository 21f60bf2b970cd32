// Reading the register and the call log for the sysop.
#include "sysop/register_lines.h"

#include <algorithm>

#include "log/call_log.h"
#include "support/channels/cut_line.h"
#include "support/channels/dos_lines.h"
#include "support/host/whole_file.h"
#include "support/values/number_key.h"
#include "sysop/error_meanings.h"

namespace ploven::sysop {
namespace {

// Turns the bytes of DOS text files into lines and works on those lines. Each line keeps its text
// for comparing and its bytes for writing back unchanged. Register bytes pass through
// appended_lines and then without_number, which builds the new content; log bytes pass through
// appended_lines into a map by number.
std::string trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  // Without this return, substr on text of blanks alone would throw for a start past the end.
  if (first == std::string_view::npos) return "";
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

}  // namespace

TextLines text_lines(std::string_view bytes) {
  TextLines result;
  const DosLines split = dos_lines(bytes);
  for (const DosLine& line : split.lines)
    result.lines.push_back({std::string(line.text), std::string(line.bytes)});
  result.after_text = std::string(split.after_text);
  return result;
}

TextLines appended_lines(std::string_view bytes) {
  // The min keeps the unsigned subtraction from wrapping when the file is shorter than
  // cut_line_tail.
  const std::string_view tail = bytes.substr(bytes.size() - std::min(bytes.size(), cut_line_tail));
  const std::size_t whole = bytes.size() - cut_line_length(tail, bytes.size());
  TextLines result = text_lines(bytes.substr(0, whole));
  result.cut_line = bytes.substr(whole);
  return result;
}

std::string without_number(const TextLines& register_lines, std::string_view number, int& removed) {
  const std::string key = number_key(number);
  std::string bytes;
  std::string storage;
  removed = 0;
  for (const TextLine& line : register_lines.lines) {
    if (number_key_in(line.text, storage) == key) {
      ++removed;
    } else {
      bytes += line.bytes;
    }
  }
  // What follows the Ctrl-Z goes back as it was; cut_line is left out, so the rewrite drops it.
  return bytes + register_lines.after_text;
}

std::map<std::string, LoggedCall> logged_calls(std::string_view log_bytes) {
  std::map<std::string, LoggedCall> calls;
  for (const TextLine& line : appended_lines(log_bytes).lines) {
    // phone, name, tag, time and date, city: separated by code 1.
    std::vector<std::string_view> parts;
    std::string_view rest = line.text;
    // Stops after four separators, so a further code 1 stays in the city.
    for (std::size_t at; parts.size() < 4 && (at = rest.find('\x01')) != std::string_view::npos;) {
      parts.push_back(rest.substr(0, at));
      rest.remove_prefix(at + 1);
    }
    parts.push_back(rest);
    if (parts.size() < 5 || trimmed(parts[2]) != "PLOVEN") continue;
    const std::string number = registered_number_of(line.text);
    if (number.empty()) continue;
    const std::string clock = trimmed(parts[3]);
    const std::size_t blank = clock.find(' ');
    LoggedCall call;
    call.time = clock.substr(0, blank);
    // "12:30 01-02" gives time "12:30" and date "01-02"; with no blank, all of it is the time.
    call.date = blank == std::string::npos ? "" : clock.substr(blank + 1);
    call.name = trimmed(parts[1]);
    call.city = trimmed(parts[4]);
    // Later lines overwrite earlier ones, so the last call in the log wins.
    calls[number] = call;
  }
  return calls;
}

Outcome<std::string> read_named_file(std::string_view name) {
  Outcome<std::string> read;
  const DosError error = read_whole_file(name, read.value);
  if (error != DosError::none) read.problem = presence_failure(error, "cannot be read");
  return read;
}

}  // namespace ploven::sysop
