// The call-log line's fields, written by the door and read back by the rebuild.
#include "log/call_log.h"

#include <algorithm>
#include <string>

#include "support/channels/textfile.h"
#include "support/run/environment.h"

namespace ploven {
namespace {

// The bytes of a line besides the telephone field, the name column, the date and the city:
// blank, code 1, blank; blank, code 1; the tag; code 1, blank; the time; blank; and blank,
// code 1, blank before the city.
constexpr std::size_t log_fixed_length = 3 + 2 + 12 + 2 + 8 + 1 + 3;

}  // namespace

CallLogFields call_log_fields(std::string_view phone_raw, std::string_view phone_number,
                              std::string_view name, std::string_view city, std::size_t date_length,
                              const Site& site) {
  const std::size_t others = log_fixed_length + date_length + log_name_width;
  std::string_view phone = phone_raw;
  if (phone.size() + others > max_text_length) phone = phone_number;
  check_text_length(phone.size() + others, site);

  std::size_t room = max_text_length - log_fixed_length - date_length - phone.size();
  CallLogFields fields{Text(phone), Text(name.substr(0, std::min(name.size(), room))), {}};
  if (fields.name.size() < log_name_width) fields.name.resize(log_name_width, ' ');
  room -= fields.name.size();
  fields.city = Text(city.substr(0, std::min(city.size(), room)));
  return fields;
}

namespace {

// Where the telephone field ends: at the first separator, which stands a few bytes into the
// line (a plain loop finds it sooner than a search call would start).
std::size_t telephone_field_end(std::string_view line) {
  for (std::size_t at = 0; at + 2 < line.size(); ++at) {
    if (line[at + 1] == log_field_separator[1] && line.substr(at, 3) == log_field_separator)
      return at;
  }
  return line.size();
}

}  // namespace

std::string_view registered_number_in(std::string_view log_line, Text& storage) {
  storage.resize(10);
  if (dashed_number_at_start(log_line, storage.data())) return storage;
  const std::string_view field = log_line.substr(0, telephone_field_end(log_line));
  // Dashes go first, then blanks at both ends: the bytes before the first byte that is neither
  // go, and those after the last one.
  auto kept = [](char c) { return c != ' ' && c != '-'; };
  std::size_t first = 0;
  while (first < field.size() && !kept(field[first])) ++first;
  if (first == field.size()) return {};
  std::size_t last = field.size();
  while (!kept(field[last - 1])) --last;
  const std::string_view number = field.substr(first, last - first);
  if (number.find('-') == std::string_view::npos) return number;
  storage.assign(number);
  std::erase(storage, '-');
  return storage;
}

Text registered_number_of(std::string_view log_line) {
  Text storage;
  return Text(registered_number_in(log_line, storage));
}

void write_call_log_line(std::int16_t channel, const CallLogFields& fields, const Text& date) {
  step([&] {
    const Text code_1 = char_text(1);
    write_text(channel, concat({fields.phone, " ", code_1, " ", fields.name, " ", code_1}));
  });
  step([&] {
    const Text code_1 = char_text(1);
    write_text(channel, concat({" PLOVEN     ", code_1, " ", time_text(), " ", date, " ", code_1,
                                " ", fields.city}));
    end_line(channel);
  });
}

}  // namespace ploven
