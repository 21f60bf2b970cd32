// The call-log line's fields, written by the door and read back by the rebuild.
#include "log/call_log.h"

#include <algorithm>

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

std::string_view registered_number_in(std::string_view log_line, Text& storage) {
  std::string_view number = log_line.substr(0, log_line.find(log_field_separator));
  if (number.find('-') != std::string_view::npos) {
    storage.clear();
    for (const char c : number)
      if (c != '-') storage.push_back(c);
    number = storage;
  }
  // Dashes go first: blanks that only dashes stood between are at the end too.
  const std::size_t first = number.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return number.substr(first, number.find_last_not_of(' ') - first + 1);
}

Text registered_number_of(std::string_view log_line) {
  Text storage;
  return Text(registered_number_in(log_line, storage));
}

}  // namespace ploven
