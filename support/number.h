// Numbers in the x87 80-bit extended format, their text forms, and the store into 16-bit integers.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

#include "runtime.h"
#include "text.h"

namespace ploven {

using Number = long double;

// The text forms and the rounding rules are those of the 80-bit extended format.
static_assert(std::numeric_limits<Number>::digits == 64, "Number must be x87 extended precision");
static_assert(std::numeric_limits<Number>::max_exponent == 16384,
              "Number must be x87 extended precision");

// The number that the start of `t` spells (decimal, or radix after "&"); 0 when it spells none.
Number text_to_number(std::string_view t);

// The decimal text form with 7 or 15 significant digits: a leading blank or "-", then the digits.
// Infinity and not-a-number raise error 6.
Text number_to_text(Number x, int digits, const Site& site = Site::current());

// Rounds to nearest, halves to even. A value that does not fit leaves `v` as it was and error 6
// pending; nothing is raised.
void store_int16(std::int16_t& v, Number x);

}  // namespace ploven
