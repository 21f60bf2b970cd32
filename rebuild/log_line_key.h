// The key that the rebuild takes of a call-log line: the register line of its caller.
#pragma once

#include <optional>
#include <string_view>

#include "log/call_log.h"
#include "rebuild/line_set.h"
#include "rebuild/number_code.h"
#include "support/values/text.h"

namespace ploven {

// What the key of a line is worked out in, kept from line to line.
struct LogLineKeyRoom {
  char digits[10];
  Text storage;
};

// The key of the number that a log line holds; none for a line that holds none. Nearly every
// line starts with its number dashed, as the door writes it. A line without a telephone field
// (the tag first, or an empty line) holds no number. Inline: worked out for every log line.
inline std::optional<LineKey> log_line_key(std::string_view line, LogLineKeyRoom& room) {
  const LineKey key =
      dashed_number_at_start(line, room.digits)
          ? LineSet::key_of_number({room.digits, sizeof room.digits}, ten_digit_code(room.digits))
          : LineSet::key_of(registered_number_in(line, room.storage));
  if (key.code != 0 || holds_digit(key.text)) return key;
  return std::nullopt;
}

}  // namespace ploven
