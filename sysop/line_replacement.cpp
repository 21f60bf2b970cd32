// One line of a text file replaced in its bytes, by the door's line rule
// (support/channels/dos_lines.h).
#include "sysop/line_replacement.h"

#include "support/channels/dos_lines.h"

namespace ploven::sysop {

std::optional<std::string> with_line_replaced(std::string_view bytes, int number,
                                              std::string_view text) {
  const DosLines lines = dos_lines(bytes, TextInput::accept_unix);
  if (number < 1 || static_cast<std::size_t>(number) > lines.lines.size()) return std::nullopt;
  const std::string_view old = lines.lines[static_cast<std::size_t>(number) - 1].text;
  const std::size_t start = static_cast<std::size_t>(old.data() - bytes.data());
  std::string result(bytes.substr(0, start));
  result += text;
  result += bytes.substr(start + old.size());
  return result;
}

}  // namespace ploven::sysop
