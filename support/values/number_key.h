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
// those bytes, else of `storage`.
std::string_view number_key_in(std::string_view written, std::string& storage);

}  // namespace ploven
