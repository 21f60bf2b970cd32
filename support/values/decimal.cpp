// Powers of ten and decimal digits of extended values, worked out exactly with big integers.
#include "support/values/decimal.h"

#include <algorithm>
#include <atomic>
#include <optional>

#include "support/values/big_natural.h"

namespace ploven {

namespace {

// 5^n, kept once built: the conversions ask for the same few thousand powers again and again,
// and building one anew costs far more than the conversion itself. Every power the conversions
// of the extended range need (up to 5^4970 or so) has a place; a built one is never freed, so
// that a reference to it stays good, and two threads that build the same one keep the first.
constexpr unsigned kept_powers = 8192;
std::atomic<const BigNatural*> powers_of_five[kept_powers];

const BigNatural& power_of_five(unsigned n) {
  if (n >= kept_powers) {
    thread_local BigNatural beyond;
    beyond = power(5, n);
    return beyond;
  }
  std::atomic<const BigNatural*>& place = powers_of_five[n];
  if (const BigNatural* kept = place.load(std::memory_order_acquire)) return *kept;
  const BigNatural* built = new BigNatural(power(5, n));
  const BigNatural* expected = nullptr;
  if (!place.compare_exchange_strong(expected, built, std::memory_order_acq_rel)) {
    delete built;
    return *expected;
  }
  return *built;
}

std::uint64_t ten_to(int n) {
  std::uint64_t p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

// floor(2 * x / 10^s) for x = m * 2^e, and whether that is exact; nothing when it would not fit
// in 63 bits.
struct Scaled {
  std::uint64_t twice;
  bool exact;
};

std::optional<Scaled> twice_scaled(std::uint64_t m, int e, int s) {
  const long shift = static_cast<long>(e) - s + 1;  // the power of 2 left over, with the 2
  if (s <= 0) {
    const BigNatural n = product(big_natural(m), power_of_five(static_cast<unsigned>(-s)));
    if (static_cast<long>(bit_width(n)) + shift > 63) return std::nullopt;
    return Scaled{bits_from(n, -shift), shift >= 0 || !any_bit_below(n, -shift)};
  }
  BigNatural numerator = big_natural(m);
  BigNatural denominator = power_of_five(static_cast<unsigned>(s));
  if (shift >= 0) {
    numerator = shifted_left(numerator, static_cast<std::size_t>(shift));
  } else {
    denominator = shifted_left(denominator, static_cast<std::size_t>(-shift));
  }
  if (static_cast<long>(bit_width(numerator)) - static_cast<long>(bit_width(denominator)) > 62) {
    return std::nullopt;
  }
  Scaled scaled{0, false};
  scaled.twice = small_quotient(numerator, denominator, scaled.exact);
  return scaled;
}

}  // namespace

Extended power_of_ten(int n) {
  const BigNatural& five = power_of_five(static_cast<unsigned>(n));
  const long width = static_cast<long>(bit_width(five));
  const std::uint64_t high = bits_from(five, width - 64);
  std::uint64_t low = bits_from(five, width - 128);
  if (any_bit_below(five, width - 128)) low |= 1;
  return round_to_extended(false, high, low, static_cast<int>(width - 128 + n)).value;
}

DecimalDigits decimal_digits(Extended x, int count) {
  const int biased = x.sign_exponent & extended_exponent_mask;
  const std::uint64_t m = x.significand;
  const int e = std::max(biased, 1) - extended_bias - 63;
  // 2^p <= x < 2^(p+1); p * log10(2), floored, is within one of the decimal exponent.
  const std::int64_t p = e + std::bit_width(m) - 1;
  int s = static_cast<int>((p * 1292913986) >> 32) - (count - 1);

  const std::uint64_t low_bound = 2 * ten_to(count - 1), high_bound = 2 * ten_to(count);
  Scaled scaled{0, false};
  while (true) {
    const std::optional<Scaled> attempt = twice_scaled(m, e, s);
    if (!attempt || attempt->twice >= high_bound) {
      ++s;
    } else if (attempt->twice < low_bound) {
      --s;
    } else {
      scaled = *attempt;
      break;
    }
  }

  std::uint64_t digits = scaled.twice >> 1;
  const bool half = (scaled.twice & 1) != 0;
  if (half && (!scaled.exact || (digits & 1) != 0) && ++digits == ten_to(count)) {
    digits = ten_to(count - 1);
    ++s;
  }
  DecimalDigits result{std::string(static_cast<std::size_t>(count), '0'), s + count - 1};
  for (int i = count - 1; i >= 0; --i, digits /= 10) {
    result.digits[static_cast<std::size_t>(i)] = static_cast<char>('0' + digits % 10);
  }
  return result;
}

}  // namespace ploven
