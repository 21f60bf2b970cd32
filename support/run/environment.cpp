// The readings of the clock, the environment block and the command tail as text values.
#include "support/run/environment.h"

#include <cstddef>
#include <string>
#include <vector>

#include "support/run/process_frame.h"

namespace ploven {

namespace {

// The tail that DOS hands a program holds at most this many bytes.
constexpr std::size_t max_command_tail = 127;

// `value` in decimal with leading zeros up to `width` digits; `value` is never negative here.
void append_digits(Text& out, int value, int width) {
  std::string digits = std::to_string(value);
  if (digits.size() < static_cast<std::size_t>(width)) {
    out.append(static_cast<std::size_t>(width) - digits.size(), '0');
  }
  out.append(digits);
}

}  // namespace

// The DOS clock runs from 1980 to 2099, where century and last two digits are the year itself;
// a host clock outside those years shows its own year.
Text date_text_of(const host::LocalTime& now) {
  Text out;
  append_digits(out, now.month, 2);
  out += '-';
  append_digits(out, now.day, 2);
  out += '-';
  append_digits(out, now.year, 4);
  return out;
}

// Rounds to the nearest second; at midnight the hour wraps but the date stays.
Text time_text_of(const host::LocalTime& now) {
  int hour = now.hour, minute = now.minute, second = now.second;
  if (now.hundredths >= 50 && ++second == 60) {
    second = 0;
    if (++minute == 60) {
      minute = 0;
      if (++hour == 24) hour = 0;
    }
  }
  Text out;
  append_digits(out, hour, 2);
  out += ':';
  append_digits(out, minute, 2);
  out += ':';
  append_digits(out, second, 2);
  return out;
}

Text date_text() { return date_text_of(process_frame().context.clock()); }

Text time_text() { return time_text_of(process_frame().context.clock()); }

Text env_value_in(std::span<const std::string> entries, std::string_view name) {
  const std::string_view key = name.substr(0, name.find_first_of(" ="));
  if (key.empty()) return Text{};
  for (const std::string_view entry : entries) {
    if (!entry.starts_with(key)) continue;
    if (entry.size() == key.size()) return Text{};
    const char after = entry[key.size()];
    if (after == '=' || after == ' ') return Text{entry.substr(key.size() + 1)};
  }
  return Text{};
}

Text env_value(std::string_view name) {
  const std::vector<std::string> entries = host::environment();
  return env_value_in(entries, name);
}

Text command_tail() {
  Text tail = process_frame().command_tail;
  if (tail.size() > max_command_tail) tail.resize(max_command_tail);
  return trim_leading(tail);
}

}  // namespace ploven
