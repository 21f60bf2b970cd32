// Numbers in the x87 80-bit extended format, their text forms, and the store into 16-bit integers.
#pragma once

#include <concepts>
#include <cstdint>
#include <string_view>

#include "support/values/extended.h"
#include "support/values/raise.h"
#include "support/values/text.h"

namespace ploven {

// A number of the programs. The library works the format out itself (extended.h), so a number
// has the same bits on every host, with an x87 or without.
struct Number {
  constexpr Number() = default;
  // Every integer up to 64 bits is exact.
  constexpr Number(std::int64_t integer) : bits(extended_from_int64(integer)) {}  // NOLINT
  constexpr explicit Number(Extended value) : bits(value) {}
  // A host's floating types differ from host to host: no conversion from them.
  template <std::floating_point F>
  Number(F) = delete;

  Extended bits;
};

// The operations round to nearest, ties to even. A condition that the floating-point
// environment traps leaves its error number pending (6 for overflow, 11 for division by zero
// and for an invalid division, 5 for another invalid operation, also an ordered comparison with
// not-a-number); the result is then the masked one (an infinity or not-a-number).
Number operator+(Number a, Number b);
Number operator-(Number a, Number b);
Number operator*(Number a, Number b);
Number operator/(Number a, Number b);
constexpr Number operator-(Number a) { return Number(negated(a.bits)); }
bool operator==(Number a, Number b);
bool operator<(Number a, Number b);
bool operator<=(Number a, Number b);
inline bool operator>(Number a, Number b) { return b < a; }
inline bool operator>=(Number a, Number b) { return b <= a; }

// The number that the start of `t` spells (decimal, or radix after "&"); 0 when it spells none.
Number text_to_number(std::string_view t);

// The decimal text form with 7 or 15 significant digits: a leading blank or "-", then the digits.
// Infinity and not-a-number raise error 6.
Text number_to_text(Number x, int digits, const Site& site = Site::current());

// Rounds to nearest, halves to even. A value that does not fit leaves `v` as it was and error 6
// pending; nothing is raised.
void store_int16(std::int16_t& v, Number x);

}  // namespace ploven
