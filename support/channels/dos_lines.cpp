// Splitting bytes into lines by the DOS text-file rules.
#include "support/channels/dos_lines.h"

namespace ploven {

DosLines dos_lines(std::string_view bytes, TextInput input) {
  DosLines result;
  // The channels look for a CR in the whole file, the bytes after a Ctrl-Z included.
  result.unix_text = input == TextInput::accept_unix && bytes.find('\r') == std::string_view::npos;
  const std::size_t end = std::min(bytes.find('\x1a'), bytes.size());
  result.after_text = bytes.substr(end);
  std::string_view text = bytes.substr(0, end);
  while (!text.empty()) {
    result.lines.push_back(first_dos_line(text, result.unix_text));
    text.remove_prefix(result.lines.back().bytes.size());
  }
  return result;
}

}  // namespace ploven
