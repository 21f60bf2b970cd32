// The x87 extended format in integer arithmetic: rounding, the four operations, comparison and
// the conversions to integers.
#include "support/values/extended.h"

#include <algorithm>
#include <utility>

namespace ploven {

namespace {

constexpr std::uint64_t quiet_bit = std::uint64_t{1} << 62;
constexpr std::uint64_t half = std::uint64_t{1} << 63;
// What an invalid operation gives: the "real indefinite".
constexpr Extended indefinite{0xC000'0000'0000'0000, 0xFFFF};

constexpr std::uint16_t sign_of(bool negative) { return negative ? 0x8000 : 0; }
constexpr Extended zero(bool negative) { return {0, sign_of(negative)}; }
constexpr Extended infinity(bool negative) {
  return {extended_integer_bit, static_cast<std::uint16_t>(sign_of(negative) | 0x7FFF)};
}
constexpr int biased_exponent(Extended x) { return x.sign_exponent & extended_exponent_mask; }

// A finite value as significand * 2^exponent.
struct Unpacked {
  std::uint64_t significand;
  int exponent;
};
constexpr Unpacked unpack(Extended x) {
  return {x.significand, std::max(biased_exponent(x), 1) - extended_bias - 63};
}
// The same with the significand's top bit set (x not zero).
Unpacked unpack_normalized(Extended x) {
  Unpacked u = unpack(x);
  const int shift = std::countl_zero(u.significand);
  return {u.significand << shift, u.exponent - shift};
}

struct U128 {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
};

U128 product(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t a0 = a & 0xFFFF'FFFF, a1 = a >> 32;
  const std::uint64_t b0 = b & 0xFFFF'FFFF, b1 = b >> 32;
  const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  const std::uint64_t middle = (p00 >> 32) + (p01 & 0xFFFF'FFFF) + (p10 & 0xFFFF'FFFF);
  return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & 0xFFFF'FFFF)};
}

bool less(U128 a, U128 b) { return a.high < b.high || (a.high == b.high && a.low < b.low); }

U128 sum(U128 a, U128 b) {
  const std::uint64_t low = a.low + b.low;
  return {a.high + b.high + (low < a.low ? 1 : 0), low};
}

U128 difference(U128 a, U128 b) {  // a >= b
  return {a.high - b.high - (a.low < b.low ? 1 : 0), a.low - b.low};
}

// Shifted right by `count` bits; bit 0 is set when any bit shifted out was.
U128 shift_right_sticky(U128 v, long count) {
  if (count == 0) return v;
  if (count >= 128) return {0, (v.high | v.low) != 0 ? 1u : 0u};
  std::uint64_t lost;
  U128 r;
  if (count < 64) {
    lost = v.low << (64 - count);
    r = {v.high >> count, (v.low >> count) | (v.high << (64 - count))};
  } else {
    const long k = count - 64;
    lost = v.low | (k == 0 ? 0 : v.high << (64 - k));
    r = {0, k == 0 ? v.high : v.high >> k};
  }
  if (lost != 0) r.low |= 1;
  return r;
}

// Round to nearest, ties to even: whether `kept` goes up by one, with `rest` the bits below it
// (its top bit worth half a unit of `kept`).
bool rounds_up(std::uint64_t kept, std::uint64_t rest) {
  return rest > half || (rest == half && (kept & 1) != 0);
}

bool is_signalling(Extended x) {
  return classify(x) == ExtendedClass::nan && (x.significand & quiet_bit) == 0;
}

// An operation with a not-a-number or unsupported operand. Of two not-a-number values the one
// with the larger significand wins (a quiet one beats a signalling one); the result is quiet.
ExtendedResult special_operands(Extended a, Extended b) {
  const ExtendedClass ca = classify(a), cb = classify(b);
  if (ca == ExtendedClass::unsupported || cb == ExtendedClass::unsupported) {
    return {indefinite, flag_invalid};
  }
  const unsigned flags = is_signalling(a) || is_signalling(b) ? flag_invalid : 0;
  Extended winner = a;
  if (ca != ExtendedClass::nan) {
    winner = b;
  } else if (cb == ExtendedClass::nan && (b.significand > a.significand ||
                                          (b.significand == a.significand && !is_negative(b)))) {
    winner = b;
  }
  winner.significand |= quiet_bit;
  return {winner, flags};
}

bool special(Extended x) {
  const ExtendedClass c = classify(x);
  return c == ExtendedClass::nan || c == ExtendedClass::unsupported;
}

ExtendedResult sum_of(Extended a, bool negative_a, Extended b, bool negative_b) {
  const ExtendedClass ca = classify(a), cb = classify(b);
  if (ca == ExtendedClass::infinite || cb == ExtendedClass::infinite) {
    if (ca == cb && negative_a != negative_b) return {indefinite, flag_invalid};
    return {infinity(ca == ExtendedClass::infinite ? negative_a : negative_b)};
  }
  if (ca == ExtendedClass::zero && cb == ExtendedClass::zero) {
    return {zero(negative_a && negative_b)};
  }
  // x + 0 is x, but the x87 gives it in its normal form: a pseudo-denormal (exponent 0 with the
  // integer bit set) comes out with exponent 1, the same value.
  const auto normal_form = [](Extended x, bool negative) -> Extended {
    int exponent = biased_exponent(x);
    if (exponent == 0 && (x.significand & extended_integer_bit) != 0) exponent = 1;
    return {x.significand, static_cast<std::uint16_t>(exponent | sign_of(negative))};
  };
  if (ca == ExtendedClass::zero) return {normal_form(b, negative_b)};
  if (cb == ExtendedClass::zero) return {normal_form(a, negative_a)};

  // Each significand at bits 126..63, so that a sum cannot carry out and a difference keeps
  // enough bits below the 64 that are rounded to.
  const Unpacked ua = unpack(a), ub = unpack(b);
  U128 big{ua.significand >> 1, ua.significand << 63},
      small{ub.significand >> 1, ub.significand << 63};
  int big_exponent = ua.exponent - 63, small_exponent = ub.exponent - 63;
  bool negative = negative_a, small_negative = negative_b;
  if (big_exponent < small_exponent || (big_exponent == small_exponent && less(big, small))) {
    std::swap(big, small);
    std::swap(big_exponent, small_exponent);
    std::swap(negative, small_negative);
  }
  small = shift_right_sticky(small, big_exponent - small_exponent);
  if (negative == small_negative) {
    const U128 s = sum(big, small);
    return round_to_extended(negative, s.high, s.low, big_exponent);
  }
  const U128 d = difference(big, small);
  if (d.high == 0 && d.low == 0) return {zero(false)};
  return round_to_extended(negative, d.high, d.low, big_exponent);
}

}  // namespace

ExtendedClass classify(Extended x) {
  const int e = biased_exponent(x);
  if (e == 0) return x.significand == 0 ? ExtendedClass::zero : ExtendedClass::subnormal;
  if ((x.significand & extended_integer_bit) == 0) return ExtendedClass::unsupported;
  if (e == extended_exponent_mask) {
    return x.significand == extended_integer_bit ? ExtendedClass::infinite : ExtendedClass::nan;
  }
  return ExtendedClass::normal;
}

ExtendedResult round_to_extended(bool negative, std::uint64_t high, std::uint64_t low,
                                 int exponent) {
  if (high == 0 && low == 0) return {zero(negative)};
  const int shift = high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(low);
  U128 v{high, low};
  if (shift >= 64) {
    v = {low << (shift - 64), 0};
  } else if (shift > 0) {
    v = {(high << shift) | (low >> (64 - shift)), low << shift};
  }
  // Now the value is 1.f times 2^(exponent - shift + 127).
  long biased = static_cast<long>(exponent) - shift + 127 + extended_bias;
  const std::uint16_t sign = sign_of(negative);

  if (biased >= 1) {
    std::uint64_t significand = v.high;
    const bool inexact = v.low != 0;
    if (rounds_up(significand, v.low) && ++significand == 0) {
      significand = extended_integer_bit;
      ++biased;
    }
    if (biased >= extended_exponent_mask) return {infinity(negative), flag_overflow | flag_inexact};
    return {{significand, static_cast<std::uint16_t>(sign | biased)}, inexact ? flag_inexact : 0u};
  }

  // Below the normal range. Tiny means tiny after rounding to 64 bits with an unbounded
  // exponent, as the x87 decides it; the value itself is rounded once, at the subnormal
  // precision.
  const bool tiny = !(biased == 0 && v.high == ~std::uint64_t{0} && rounds_up(v.high, v.low));
  v = shift_right_sticky(v, 1 - biased);
  std::uint64_t significand = v.high;
  const bool inexact = v.low != 0;
  if (rounds_up(significand, v.low)) ++significand;  // may reach the smallest normal value
  const std::uint16_t e = (significand & extended_integer_bit) != 0 ? 1 : 0;
  unsigned flags = 0;
  if (inexact) flags = flag_inexact | (tiny ? flag_underflow : 0u);
  return {{significand, static_cast<std::uint16_t>(sign | e)}, flags};
}

ExtendedResult add(Extended a, Extended b) {
  if (special(a) || special(b)) return special_operands(a, b);
  return sum_of(a, is_negative(a), b, is_negative(b));
}

ExtendedResult subtract(Extended a, Extended b) {
  if (special(a) || special(b)) return special_operands(a, b);
  return sum_of(a, is_negative(a), b, !is_negative(b));
}

ExtendedResult multiply(Extended a, Extended b) {
  if (special(a) || special(b)) return special_operands(a, b);
  const bool negative = is_negative(a) != is_negative(b);
  const ExtendedClass ca = classify(a), cb = classify(b);
  if (ca == ExtendedClass::infinite || cb == ExtendedClass::infinite) {
    if (ca == ExtendedClass::zero || cb == ExtendedClass::zero) return {indefinite, flag_invalid};
    return {infinity(negative)};
  }
  if (ca == ExtendedClass::zero || cb == ExtendedClass::zero) return {zero(negative)};
  const Unpacked ua = unpack(a), ub = unpack(b);
  const U128 p = product(ua.significand, ub.significand);
  return round_to_extended(negative, p.high, p.low, ua.exponent + ub.exponent);
}

ExtendedResult divide(Extended a, Extended b) {
  if (special(a) || special(b)) return special_operands(a, b);
  const bool negative = is_negative(a) != is_negative(b);
  const ExtendedClass ca = classify(a), cb = classify(b);
  if (ca == ExtendedClass::infinite) {
    if (cb == ExtendedClass::infinite) return {indefinite, flag_invalid};
    return {infinity(negative)};
  }
  if (cb == ExtendedClass::infinite) return {zero(negative)};
  if (cb == ExtendedClass::zero) {
    if (ca == ExtendedClass::zero) return {indefinite, flag_invalid};
    return {infinity(negative), flag_divide_by_zero};
  }
  if (ca == ExtendedClass::zero) return {zero(negative)};

  // floor(a * 2^65 / b) bit by bit: a / b lies between 1/2 and 2, so 66 bits.
  const Unpacked ua = unpack_normalized(a), ub = unpack_normalized(b);
  std::uint64_t remainder = ua.significand;
  U128 quotient;
  if (remainder >= ub.significand) {
    remainder -= ub.significand;
    quotient.low = 1;
  }
  for (int i = 0; i < 65; ++i) {
    const bool carry = (remainder >> 63) != 0;
    remainder <<= 1;
    quotient = {(quotient.high << 1) | (quotient.low >> 63), quotient.low << 1};
    if (carry || remainder >= ub.significand) {
      remainder -= ub.significand;
      quotient.low |= 1;
    }
  }
  // Bits 127..62 hold the quotient, bit 0 whether anything remained.
  const U128 m{(quotient.high << 62) | (quotient.low >> 2),
               (quotient.low << 62) | (remainder != 0 ? 1u : 0u)};
  return round_to_extended(negative, m.high, m.low, ua.exponent - ub.exponent - 65 - 62);
}

Comparison compare(Extended a, Extended b, bool signalling) {
  if (special(a) || special(b)) {
    const bool invalid = signalling || is_signalling(a) || is_signalling(b) ||
                         classify(a) == ExtendedClass::unsupported ||
                         classify(b) == ExtendedClass::unsupported;
    return {Ordering::unordered, invalid ? flag_invalid : 0u};
  }
  const bool zero_a = classify(a) == ExtendedClass::zero,
             zero_b = classify(b) == ExtendedClass::zero;
  if (zero_a && zero_b) return {Ordering::equal};
  const bool negative_a = is_negative(a) && !zero_a, negative_b = is_negative(b) && !zero_b;
  if (negative_a != negative_b) return {negative_a ? Ordering::less : Ordering::greater};
  // Magnitudes: a subnormal's exponent counts as 1, where its value puts it.
  const auto key = [](Extended x) {
    return std::pair(std::max(biased_exponent(x), 1), x.significand);
  };
  const auto ka = key(a), kb = key(b);
  if (ka == kb) return {Ordering::equal};
  return {(ka < kb) != negative_a ? Ordering::less : Ordering::greater};
}

ExtendedResult round_to_integral(Extended x) {
  switch (classify(x)) {
    case ExtendedClass::unsupported:
    case ExtendedClass::nan:
      return special_operands(x, x);
    case ExtendedClass::zero:
    case ExtendedClass::infinite:
      return {x};
    default:
      break;
  }
  const bool negative = is_negative(x);
  const Unpacked u = unpack(x);
  if (u.exponent >= 0) return {x};                               // 2^63 or more: no fraction
  if (u.exponent <= -65) return {zero(negative), flag_inexact};  // below 1/2
  const int k = -u.exponent;                                     // fraction bits, 1 to 64
  std::uint64_t whole = k == 64 ? 0 : u.significand >> k;
  const std::uint64_t fraction = k == 64 ? u.significand : u.significand << (64 - k);
  if (rounds_up(whole, fraction)) ++whole;
  return {extended_from_uint64(whole, negative), fraction != 0 ? flag_inexact : 0u};
}

IntegerResult to_int64(Extended x) {
  constexpr std::int64_t integer_indefinite = INT64_MIN;
  const ExtendedClass c = classify(x);
  if (c == ExtendedClass::nan || c == ExtendedClass::unsupported || c == ExtendedClass::infinite) {
    return {integer_indefinite, flag_invalid};
  }
  const ExtendedResult r = round_to_integral(x);
  if (classify(r.value) == ExtendedClass::zero) return {0, r.flags};
  const int power = biased_exponent(r.value) - extended_bias;  // of the leading bit
  const bool negative = is_negative(r.value);
  if (power >= 63) {
    if (negative && power == 63 && r.value.significand == extended_integer_bit) {
      return {integer_indefinite, r.flags};  // -2^63 itself fits
    }
    return {integer_indefinite, flag_invalid};
  }
  const std::uint64_t magnitude = r.value.significand >> (63 - power);
  const auto value = static_cast<std::int64_t>(magnitude);
  return {negative ? -value : value, r.flags};
}

}  // namespace ploven
