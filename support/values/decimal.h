// The exact decimal side of the extended format: powers of ten and the decimal digits of a
// value, both correctly rounded (to nearest, ties to even).
#pragma once

#include <string>

#include "support/values/extended.h"

namespace ploven {

// The largest power of ten inside the extended range.
inline constexpr int max_power_of_ten = 4932;

// 10^n for 0 <= n <= max_power_of_ten.
Extended power_of_ten(int n);

struct DecimalDigits {
  std::string digits;  // `count` of them, the first not 0
  int exponent = 0;    // the value is d.ddd... times 10^exponent
};

// The first `count` (1 to 18) significant decimal digits of the magnitude of x, which is
// finite and not zero.
DecimalDigits decimal_digits(Extended x, int count);

}  // namespace ploven
