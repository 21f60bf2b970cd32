// The x87 80-bit extended format worked out in integer arithmetic, so that every host, with or
// without an x87, gives the same bits: the operations round to nearest, ties to even, at 64-bit
// precision over the full exponent range with subnormals, and report the conditions that the
// x87 status word would show.
#pragma once

#include <bit>
#include <cstdint>

namespace ploven {

// One value in the x87 layout: an explicit integer bit (63) in the significand, the sign in bit
// 15 of sign_exponent and the exponent, biased by 16383, below it.
struct Extended {
  std::uint64_t significand = 0;
  std::uint16_t sign_exponent = 0;
};

inline constexpr int extended_bias = 16383;
inline constexpr std::uint16_t extended_exponent_mask = 0x7FFF;
inline constexpr std::uint64_t extended_integer_bit = std::uint64_t{1} << 63;

// The conditions an operation can raise, as the x87 flags them with every exception masked.
inline constexpr unsigned flag_invalid = 1;
inline constexpr unsigned flag_divide_by_zero = 2;
inline constexpr unsigned flag_overflow = 4;
inline constexpr unsigned flag_underflow = 8;  // a tiny result (after rounding), also inexact
inline constexpr unsigned flag_inexact = 16;

struct ExtendedResult {
  Extended value;
  unsigned flags = 0;
};

enum class ExtendedClass { zero, subnormal, normal, infinite, nan, unsupported };

// Unsupported are the encodings an x87 refuses as operands (an exponent other than 0 with the
// integer bit clear); an exponent of 0 with the integer bit set counts as subnormal.
ExtendedClass classify(Extended x);
constexpr bool is_negative(Extended x) { return (x.sign_exponent & 0x8000) != 0; }
constexpr Extended negated(Extended x) {
  return {x.significand, static_cast<std::uint16_t>(x.sign_exponent ^ 0x8000)};
}
constexpr bool same_bits(Extended a, Extended b) {
  return a.significand == b.significand && a.sign_exponent == b.sign_exponent;
}

// Exact conversions from integers.
constexpr Extended extended_from_uint64(std::uint64_t magnitude, bool negative = false) {
  const std::uint16_t sign = negative ? 0x8000 : 0;
  if (magnitude == 0) return {0, sign};
  const int shift = std::countl_zero(magnitude);
  return {magnitude << shift, static_cast<std::uint16_t>(sign | (extended_bias + 63 - shift))};
}
constexpr Extended extended_from_int64(std::int64_t integer) {
  const std::uint64_t magnitude =
      integer < 0 ? ~static_cast<std::uint64_t>(integer) + 1 : static_cast<std::uint64_t>(integer);
  return extended_from_uint64(magnitude, integer < 0);
}

// The value (high * 2^64 + low) * 2^exponent with the sign, rounded to the format. A set bit 0
// of `low` may stand for any nonzero bits below it.
ExtendedResult round_to_extended(bool negative, std::uint64_t high, std::uint64_t low,
                                 int exponent);

ExtendedResult add(Extended a, Extended b);
ExtendedResult subtract(Extended a, Extended b);
ExtendedResult multiply(Extended a, Extended b);
ExtendedResult divide(Extended a, Extended b);

enum class Ordering { less, equal, greater, unordered };
struct Comparison {
  Ordering order;
  unsigned flags = 0;
};
// A quiet comparison (==, !=) flags invalid only for a signalling not-a-number; a signalling
// one (<, <=, >, >=) for every not-a-number.
Comparison compare(Extended a, Extended b, bool signalling);

// The nearest integer, halves to even, in the format.
ExtendedResult round_to_integral(Extended x);

// The nearest integer, halves to even; outside the 64-bit range, and for infinities and
// not-a-number, invalid with the integer indefinite (the most negative value).
struct IntegerResult {
  std::int64_t value = 0;
  unsigned flags = 0;
};
IntegerResult to_int64(Extended x);

}  // namespace ploven
