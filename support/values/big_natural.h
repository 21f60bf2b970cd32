// Unsigned integers of any size, just what the exact decimal conversions of numbers need.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ploven {

// Least significant 32-bit limb first, no zero limb at the top; zero has no limbs.
struct BigNatural {
  std::vector<std::uint32_t> limbs;
};

BigNatural big_natural(std::uint64_t value);
BigNatural product(const BigNatural& a, const BigNatural& b);
// base^exponent.
BigNatural power(std::uint32_t base, unsigned exponent);
BigNatural shifted_left(BigNatural a, std::size_t bits);

std::size_t bit_width(const BigNatural& a);
// The 64 bits of `a` from bit `low` up (bits below 0 count as zeros).
std::uint64_t bits_from(const BigNatural& a, long low);
// Whether any bit below bit `end` is set.
bool any_bit_below(const BigNatural& a, long end);

// floor(n / d) for a quotient below 2^63 (d not zero); `exact` tells whether nothing remained.
std::uint64_t small_quotient(BigNatural n, const BigNatural& d, bool& exact);

}  // namespace ploven
