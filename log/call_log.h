// The call-log line: the fields the door writes for a newly verified caller, and the register
// line that the rebuild takes back out of it.
#pragma once

#include <cstddef>
#include <string_view>

#include "support/runtime.h"
#include "support/text.h"

namespace ploven {

// The name stands in a column of this many bytes, filled with blanks; a longer name is written
// whole.
inline constexpr std::size_t log_name_width = 35;

// Blank, code 1, blank: the separator that ends the telephone field.
inline constexpr std::string_view log_field_separator = " \001 ";

// The telephone field, the name in its column and the city, as they go into a call-log line with
// a date of `date_length` bytes. The line fits a text: the city and then the name are cut for
// it, the telephone field never. A telephone text that leaves no room for the rest is written
// without its dashes, which gives the same register line; a number too long even then fails
// with error 15.
struct CallLogFields {
  Text phone;
  Text name;
  Text city;
};
CallLogFields call_log_fields(std::string_view phone_raw, std::string_view phone_number,
                              std::string_view name, std::string_view city, std::size_t date_length,
                              const Site& site = Site::current());

// The register line that the door wrote for the caller of a call-log line: the line's telephone
// field (the text before the first blank, code 1, blank; the whole line when it has none) without
// its dashes and without blanks at either end.
Text registered_number_of(std::string_view log_line);
// The same without a copy where none is needed: a view of the line itself when the field has no
// dash, else of `storage`, which holds the field without its dashes.
std::string_view registered_number_in(std::string_view log_line, Text& storage);

}  // namespace ploven
