// Random operands for the tests of the extended arithmetic, the same sequence on every host:
// every kind of value the arithmetic can make, with the edges that rounding, carries and the
// ends of the range care about mixed in often.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "support/values/extended.h"

namespace ploven::operands {

struct Random {
  std::uint64_t state;
  std::uint64_t next() {  // splitmix64
    std::uint64_t z = (state += 0x9E37'79B9'7F4A'7C15);
    z = (z ^ (z >> 30)) * 0xBF58'476D'1CE4'E5B9;
    z = (z ^ (z >> 27)) * 0x94D0'49BB'1331'11EB;
    return z ^ (z >> 31);
  }
  std::uint64_t below(std::uint64_t n) { return next() % n; }
  bool chance(int percent) { return below(100) < static_cast<std::uint64_t>(percent); }
};

inline constexpr std::uint64_t top_bit = extended_integer_bit;

inline Extended make(bool negative, int biased, std::uint64_t significand) {
  return {significand, static_cast<std::uint16_t>((negative ? 0x8000 : 0) | biased)};
}

// A significand with the integer bit set: random, or one of the patterns that rounding and
// carries care about.
inline std::uint64_t significand(Random& r) {
  switch (r.below(8)) {
    case 0:
      return top_bit;
    case 1:
      return ~std::uint64_t{0};
    case 2:
      return top_bit | r.below(4);
    case 3:
      return ~std::uint64_t{0} - r.below(4);
    case 4:  // few bits set: short decimal fractions and integers
    {
      const std::uint64_t bits = r.next();
      return top_bit | (bits & (~std::uint64_t{0} << (40 + r.below(24))));
    }
    default:
      return top_bit | r.next();
  }
}

// A normal value with the biased exponent given. (Each draw is a statement of its own, so
// that every compiler draws in the same order.)
inline Extended with_exponent(Random& r, bool negative, int biased) {
  const std::uint64_t s = significand(r);
  return make(negative, biased, s);
}

// Any value the arithmetic can make, edges often.
inline Extended operand(Random& r) {
  const bool negative = r.chance(50);
  switch (r.below(16)) {
    case 0:
      return make(negative, 0, 0);  // zero
    case 1:
      return make(negative, 0x7FFF, top_bit);  // infinity
    case 2: {                                  // not-a-number, quiet or signalling, any payload
      const bool quiet = r.chance(50);
      return make(negative, 0x7FFF, top_bit | (quiet ? top_bit >> 1 : 0) | (r.next() >> 2) | 1);
    }
    case 3:  // subnormal
      return make(negative, 0, (r.next() | 1) >> (1 + r.below(63)));
    case 4:  // the bottom and top of the normal range
      return with_exponent(r, negative, static_cast<int>(1 + r.below(3)));
    case 5:
      return with_exponent(r, negative, static_cast<int>(0x7FFE - r.below(3)));
    case 6: {  // small integers and halves
      const auto n = static_cast<std::int64_t>(r.below(70000)) - 35000;
      if (r.chance(50) || n == 0) return extended_from_int64(n);
      Extended half = extended_from_int64(2 * n + 1);
      --half.sign_exponent;
      return half;
    }
    case 7:
    case 8:
    case 9:  // everyday magnitudes
      return with_exponent(r, negative, static_cast<int>(extended_bias - 70 + r.below(140)));
    default:
      return with_exponent(r, negative, static_cast<int>(1 + r.below(0x7FFE)));
  }
}

// A second operand near the first (same or nearby exponent, a few units apart) often, so that
// sums cancel and products and quotients land on the range's ends.
inline Extended partner(Random& r, Extended a) {
  if (r.chance(60)) return operand(r);
  const int biased = a.sign_exponent & 0x7FFF;
  Extended b = a;
  switch (r.below(4)) {
    case 0:
      b.significand += r.below(5) - 2;
      break;
    case 1: {
      const int shift = static_cast<int>(r.below(140)) - 70;
      const int e = std::clamp(biased + shift, 1, 0x7FFE);
      b = with_exponent(r, r.chance(50), e);
      break;
    }
    case 2: {  // the mirror exponent: products near 1, quotients at the ends
      const int e =
          std::clamp(2 * extended_bias - biased + static_cast<int>(r.below(7)) - 3, 1, 0x7FFE);
      b = with_exponent(r, r.chance(50), e);
      break;
    }
    default:
      b.sign_exponent ^= 0x8000;
      break;
  }
  // The integer bit as arithmetic leaves it: set exactly for exponents other than 0.
  if ((b.sign_exponent & 0x7FFF) != 0) {
    b.significand |= top_bit;
  } else {
    b.significand &= ~top_bit;
  }
  return b;
}

// An operand for the conversions to integers: near the 64-bit limits and halves often.
inline Extended integral_operand(Random& r) {
  if (r.chance(70)) return operand(r);
  const bool negative = r.chance(50);
  const int biased = static_cast<int>(extended_bias + 50 + r.below(16));
  return make(negative, biased, significand(r));
}

inline std::string random_digits(Random& r, std::size_t n) {
  std::string s;
  for (std::size_t k = 0; k < n; ++k) s += static_cast<char>('0' + r.below(10));
  return s;
}

// A decimal text of the rules' syntax: blanks, sign, digits around a point, an exponent.
inline std::string random_text(Random& r) {
  std::string t(r.below(3), ' ');
  if (r.chance(30)) t += r.chance(50) ? '-' : '+';
  if (r.chance(20)) t += std::string(r.below(5), '0');
  t += random_digits(r, r.below(r.chance(10) ? 40 : 20));
  if (r.chance(50)) t += '.' + random_digits(r, r.below(r.chance(10) ? 40 : 20));
  if (r.chance(40)) {
    t += "EeDd"[r.below(4)];
    if (r.chance(70)) t += r.chance(50) ? '-' : '+';
    const long e =
        r.chance(85) ? static_cast<long>(r.below(60)) : static_cast<long>(4890 + r.below(90));
    t += std::to_string(e);
  }
  if (r.chance(20)) t += "x5";
  return t;
}

}  // namespace ploven::operands
