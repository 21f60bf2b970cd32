// The key of a telephone number: what every tool compares when it asks whether two written forms
// are one number.
#pragma once

#include <string>
#include <string_view>

namespace ploven {

// A number as anyone writes it (555-123-4567, (555) 123 4567, 555.123.4567) as its key: its bytes
// without the blanks, dashes, dots and parentheses that people put between the digits. The
// register keeps each line as the door wrote it, the removal list too; two lines are lines of one
// number when their keys are equal. Any other byte stays, so a name never becomes a number.
std::string number_key(std::string_view written);
// The same without a copy where none is needed: a view of `written` itself when it holds none of
// those bytes, else of `storage`. Inline: a long list is read a number at a time.
inline bool written_between_digits(char c) {
  // All of them come before the digits.
  return static_cast<unsigned char>(c) <= '.' &&
         (c == ' ' || c == '-' || c == '.' || c == '(' || c == ')');
}
// The key copied into `storage`: number_key_in's way when `written` holds such bytes.
std::string_view number_key_copied(std::string_view written, std::string& storage);
inline std::string_view number_key_in(std::string_view written, std::string& storage) {
  for (const char c : written) {
    if (written_between_digits(c)) return number_key_copied(written, storage);
  }
  return written;
}

}  // namespace ploven
