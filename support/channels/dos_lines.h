// The lines of a text file's bytes as the door's reads see them, for tools that look at a whole
// file at once: the one statement of the DOS line rule outside the channels.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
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
// Where `byte` first comes in `text`, or npos: eight bytes at a time, as a line is short.
inline std::size_t find_byte(std::string_view text, char byte) {
  constexpr std::uint64_t ones = 0x0101010101010101u;
  const std::uint64_t pattern = ones * static_cast<unsigned char>(byte);
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    const std::uint64_t x = word ^ pattern;
    // A byte of x is 0 where the byte is found; the lowest such byte sets its high bit first.
    const std::uint64_t found = (x - ones) & ~x & (ones << 7);
    if (found != 0) {
      if constexpr (std::endian::native == std::endian::little)
        return i + static_cast<std::size_t>(std::countr_zero(found)) / 8;
      break;
    }
  }
  for (; i < text.size(); ++i) {
    if (text[i] == byte) return i;
  }
  return std::string_view::npos;
}

// Inline: a long list is read a line at a time.
inline DosLine first_dos_line(std::string_view text, bool unix_text = false) {
  const char line_end = unix_text ? '\n' : '\r';
  const std::size_t at = find_byte(text, line_end);
  if (at == std::string_view::npos) return {text, text};
  const std::size_t next =
      at + 1 + (!unix_text && at + 1 < text.size() && text[at + 1] == '\n' ? 1 : 0);
  return {text.substr(0, at), text.substr(0, next)};
}

}  // namespace ploven
