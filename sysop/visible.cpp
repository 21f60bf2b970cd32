// Bytes shown to the sysop and to scripts.
#include "sysop/visible.h"

#include <cstdio>

#include "support/host/host.h"

namespace ploven::sysop {

// Turns raw bytes into text for a person or a JSON reader. The visible form is for reading only,
// since a literal ^ passes unchanged and so cannot be told from a control code's; shown and
// for_standard_output build on it. The two code point functions are a separate pair that undo each
// other.
std::string visible(std::string_view bytes) {
  std::string shown;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == ' ') {
      shown += "\u00b7";
    } else if (byte < 0x20 || byte == 0x7F) {
      shown += '^';
      // Flipping bit 6 serves both ranges: ESC, 0x1B, becomes 0x5B, which is [, and DEL, 0x7F,
      // becomes 0x3F.
      shown += static_cast<char>(byte ^ 0x40);
    } else if (byte >= 0x80) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      shown += hex;
    } else {
      shown += c;
    }
  }
  return shown;
}

std::string shown(std::string_view bytes) { return '"' + visible(bytes) + '"'; }

std::string for_standard_output(std::string_view bytes, bool visible_asked) {
  if (visible_asked || host::standard_output_is_device()) return visible(bytes);
  return std::string(bytes);
}

std::string code_points(std::string_view bytes) {
  std::string text;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      text += c;
    } else {
      // Byte 0xE9 becomes 0xC3 0xA9: its top two bits go here, its low six in the next byte.
      text += static_cast<char>(0xC0 | byte >> 6);
      text += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return text;
}

bool bytes_of_code_points(std::string_view text, std::string& bytes) {
  bytes.clear();
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
      bytes += static_cast<char>(lead);
      continue;
    }
    // Only leads 0xC2 and 0xC3 pass: 0xC0 and 0xC1 would be overlong forms, and 0xC4 starts at
    // code point 256. On false, bytes keeps what was decoded so far.
    if ((lead & 0xFE) != 0xC2 || at + 1 >= text.size()) return false;
    const auto next = static_cast<unsigned char>(text[++at]);
    if ((next & 0xC0) != 0x80) return false;
    bytes += static_cast<char>((lead & 0x03) << 6 | (next & 0x3F));
  }
  return true;
}

}  // namespace ploven::sysop
