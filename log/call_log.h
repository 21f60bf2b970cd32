// The call-log line: the fields the door writes for a newly verified caller, and the register
// line that the rebuild takes back out of it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "support/run/runtime.h"
#include "support/values/text.h"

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

// Writes the line of a newly verified caller to `channel`, open to append: the telephone field
// and the name, then the program's mark, the time now, `date` and the city, each half a step of
// the door's own, so that a failed first half still lets the second end the line.
void write_call_log_line(std::int16_t channel, const CallLogFields& fields, const Text& date);

// The number of a line that starts the way the door writes nearly every one: three digits,
// dash, three digits, dash, four digits, the separator. Its number is those ten digits, put in
// `digits`; false for any other line. Eight bytes at a time, where the host keeps the first byte
// lowest; inline, for the rebuild's look at every log line.
inline bool dashed_number_at_start(std::string_view line, char* digits) {
  static_assert(log_field_separator == " \001 ");
  if (line.size() < 15) return false;
  if constexpr (std::endian::native == std::endian::little) {
    std::uint64_t a;  // bytes 0 to 7: ddd-ddd-
    std::uint64_t b;  // bytes 7 to 14: -dddd, the separator
    std::memcpy(&a, line.data(), 8);
    std::memcpy(&b, line.data() + 7, 8);
    // Against the form with 0 for each digit, a byte of the line differs in the low four bits
    // alone (and by at most 9) where it is a digit, and not at all elsewhere. Adding 6 to such a
    // difference leaves its high bits clear; any carry out of a byte comes from one whose high
    // bits are set already.
    constexpr std::uint64_t a_form = 0x2D3030302D303030u;
    constexpr std::uint64_t a_high = 0xFFF0F0F0FFF0F0F0u;
    constexpr std::uint64_t a_six = 0x0006060600060606u;
    constexpr std::uint64_t b_form = 0x200120303030302Du;
    constexpr std::uint64_t b_high = 0xFFFFFFF0F0F0F0FFu;
    constexpr std::uint64_t b_six = 0x0000000606060600u;
    const std::uint64_t x = a ^ a_form;
    const std::uint64_t y = b ^ b_form;
    if ((((x + a_six) | x) & a_high) != 0 || (((y + b_six) | y) & b_high) != 0) return false;
    const std::uint64_t first = (a & 0xFFFFFF) | ((a >> 8) & 0xFFFFFF000000u) | (b >> 8) << 48;
    const std::uint16_t last = static_cast<std::uint16_t>(b >> 24);
    std::memcpy(digits, &first, 8);
    std::memcpy(digits + 8, &last, 2);
    return true;
  } else {
    constexpr std::string_view form = "ddd-ddd-dddd \001 ";
    for (std::size_t i = 0, n = 0; i < form.size(); ++i) {
      if (form[i] != 'd') {
        if (line[i] != form[i]) return false;
      } else if (line[i] < '0' || line[i] > '9') {
        return false;
      } else {
        digits[n++] = line[i];
      }
    }
    return true;
  }
}

// The register line that the door wrote for the caller of a call-log line: the line's telephone
// field (the text before the first blank, code 1, blank; the whole line when it has none) without
// its dashes and without blanks at either end.
Text registered_number_of(std::string_view log_line);
// The same without a copy where none is needed: a view of the line itself when the field has no
// dash, else of `storage`, which holds the field without its dashes.
std::string_view registered_number_in(std::string_view log_line, Text& storage);

}  // namespace ploven
