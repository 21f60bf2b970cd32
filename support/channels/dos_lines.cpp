// Splitting bytes into lines by the DOS text-file rules.
#include "support/channels/dos_lines.h"

namespace ploven {

DosLines dos_lines(std::string_view bytes, TextInput input) {
  DosLines result;
  // The channels look for a CR in the whole file, the bytes after a Ctrl-Z included.
  result.unix_text = input == TextInput::accept_unix && bytes.find('\r') == std::string_view::npos;
  const char line_end = result.unix_text ? '\n' : '\r';
  const std::size_t end = std::min(bytes.find('\x1a'), bytes.size());
  result.after_text = bytes.substr(end);
  std::string_view text = bytes.substr(0, end);
  while (!text.empty()) {
    const std::size_t at = text.find(line_end);
    if (at == std::string_view::npos) {
      result.lines.push_back({text, text});
      break;
    }
    const std::size_t next =
        at + 1 + (!result.unix_text && at + 1 < text.size() && text[at + 1] == '\n' ? 1 : 0);
    result.lines.push_back({text.substr(0, at), text.substr(0, next)});
    text.remove_prefix(next);
  }
  return result;
}

}  // namespace ploven
