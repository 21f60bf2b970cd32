// Text values and their operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "support/values/raise.h"

namespace ploven {

// A text value: 0 to 16,366 bytes, any byte value, copied on assignment.
using Text = std::string;

inline constexpr std::size_t max_text_length = 16366;

// Raises error 15 when a text of `length` bytes would be too long.
void check_text_length(std::size_t length, const Site& site);

Text concat(std::string_view a, std::string_view b, const Site& site = Site::current());
// The parts joined in order, as a chain of two-part joins would give them.
Text concat(std::initializer_list<std::string_view> parts, const Site& site = Site::current());
bool equals(std::string_view a, std::string_view b);
std::int16_t text_length(std::string_view t);

// Positions are 1-based; 0 means not found.
std::int16_t find_from(std::int16_t start, std::string_view t, std::string_view pattern,
                       const Site& site = Site::current());
Text mid_text(std::string_view t, std::int16_t start, std::int16_t count,
              const Site& site = Site::current());
Text left_text(std::string_view t, std::int16_t count, const Site& site = Site::current());
Text right_text(std::string_view t, std::int16_t count, const Site& site = Site::current());

// Whether the text holds one of the digits 0 to 9: a telephone number holds one, a word that a
// caller-ID front end writes for a withheld number (PRIVATE, P, O, none) does not.
bool holds_digit(std::string_view t);

Text trim_leading(std::string_view t);
Text trim_trailing(std::string_view t);

// a-z and seven code page 437 letters to their capitals.
Text upper_case(std::string_view t);

// Every non-overlapping occurrence of `search`, leftmost first; the target is left as it was
// when the result would be too long.
void replace_all(Text& target, std::string_view search, std::string_view replacement,
                 const Site& site = Site::current());

Text char_text(std::int16_t code, const Site& site = Site::current());
Text fill_text(std::int16_t count, std::int16_t code, const Site& site = Site::current());

}  // namespace ploven
