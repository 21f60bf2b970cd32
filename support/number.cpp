// Numbers from text and to text by the program's own rules, and the store into 16-bit integers.
#include "support/number.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

namespace ploven {

namespace {

// Digits after the first 18 significant ones are dropped; 18 digits always fit in 64 bits.
constexpr int max_used_digits = 18;
constexpr std::int64_t max_exponent_magnitude = 9999;

// The decimal exponent Q (of 0.d1d2... times 10^Q) from which a text spells the largest value
// and down to which it spells 0.
constexpr std::int64_t huge_decimal_exponent = 4933;
constexpr Number huge_value = 0x1p127L;

// The largest power of ten inside the extended range.
constexpr int max_power_of_ten = 4932;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_sign(char c) { return c == '+' || c == '-'; }

// 10^n for 0 <= n <= 4932, rounded to nearest (ties to even) to the 64-bit significand: 5^n
// worked out exactly, its top 64 bits rounded, then scaled by 2^n. Repeated multiplication in
// floating point would be several units in the last place off for large n.
Number power_of_ten(int n) {
  std::vector<std::uint32_t> limbs{1};  // 5^n, least significant limb first
  for (int left = n; left > 0;) {
    const int step = std::min(left, 13);  // 5^13 < 2^32
    std::uint64_t factor = 1;
    for (int i = 0; i < step; ++i) factor *= 5;
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : limbs) {
      const std::uint64_t product = limb * factor + carry;
      limb = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) limbs.push_back(static_cast<std::uint32_t>(carry));
    left -= step;
  }

  const std::size_t bits = 32 * (limbs.size() - 1) + std::bit_width(limbs.back());
  auto bit = [&](std::size_t i) -> std::uint64_t { return (limbs[i / 32] >> (i % 32)) & 1u; };
  if (bits <= 64) {
    std::uint64_t exact = limbs[0];
    if (limbs.size() > 1) exact |= std::uint64_t{limbs[1]} << 32;
    return std::ldexp(static_cast<Number>(exact), n);
  }

  std::size_t shift = bits - 64;
  std::uint64_t top = 0;
  for (std::size_t i = 0; i < 64; ++i) top = top << 1 | bit(bits - 1 - i);
  const std::size_t below = shift - 1;  // the bits under the rounding bit
  bool sticky = false;
  for (std::size_t w = 0; w < below / 32; ++w) sticky = sticky || limbs[w] != 0;
  if (below % 32 != 0) {
    sticky = sticky || (limbs[below / 32] & ((std::uint32_t{1} << (below % 32)) - 1)) != 0;
  }
  if (bit(below) != 0 && (sticky || (top & 1) != 0)) {
    if (++top == 0) {
      top = std::uint64_t{1} << 63;
      ++shift;
    }
  }
  return std::ldexp(static_cast<Number>(top), static_cast<int>(shift) + n);
}

// A decimal number from t[i] on: sign, mantissa, exponent.
Number decimal_number(std::string_view t, std::size_t i) {
  bool negative = false;
  if (i < t.size() && is_sign(t[i])) {
    negative = t[i] == '-';
    ++i;
  }

  // The mantissa is `used` times 10^scale.
  std::uint64_t used = 0;
  int used_digits = 0;
  std::int64_t scale = 0;
  bool any_digit = false;
  bool point = false;
  for (; i < t.size(); ++i) {
    const char c = t[i];
    if (c == '.') {
      if (point) break;
      point = true;
      continue;
    }
    if (!is_digit(c)) break;
    any_digit = true;
    const int digit = c - '0';
    if (used_digits == 0 && digit == 0) {
      if (point) --scale;
    } else if (used_digits < max_used_digits) {
      used = used * 10 + static_cast<std::uint64_t>(digit);
      ++used_digits;
      if (point) --scale;
    } else if (!point) {
      ++scale;  // dropped, but it still moves the point
    }
  }

  std::int64_t exponent = 0;
  if (any_digit && i < t.size() && (t[i] == 'E' || t[i] == 'e' || t[i] == 'D' || t[i] == 'd')) {
    ++i;
    bool exponent_negative = false;
    if (i < t.size() && is_sign(t[i])) {
      exponent_negative = t[i] == '-';
      ++i;
    }
    for (; i < t.size() && is_digit(t[i]); ++i) {
      exponent = std::min(exponent * 10 + (t[i] - '0'), max_exponent_magnitude);
    }
    if (exponent_negative) exponent = -exponent;
  }

  if (used == 0) return 0;
  const std::int64_t q = used_digits + scale + exponent;
  if (q >= huge_decimal_exponent) return negative ? -huge_value : huge_value;
  if (q <= -huge_decimal_exponent) return 0;

  // Here -4950 <= power <= 4931.
  const int power = static_cast<int>(scale + exponent);
  Number value = static_cast<Number>(used);
  if (power >= 0) {
    value *= power_of_ten(power);
  } else if (power >= -max_power_of_ten) {
    value /= power_of_ten(-power);
  } else {
    // 10^-power itself is out of range: divide in two steps.
    value /= power_of_ten(-power - max_power_of_ten);
    value /= power_of_ten(max_power_of_ten);
  }
  return negative ? -value : value;
}

int radix_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The mark after a radix number's digits: % (16 bits), & (32 bits), && (64 bits), ?, ?? and
// ??? (unsigned).
enum class TypeMark { none, int16, int32, int64, unsigned_value };

TypeMark type_mark(std::string_view t, std::size_t i) {
  if (i >= t.size()) return TypeMark::none;
  switch (t[i]) {
    case '%':
      return TypeMark::int16;
    case '&':
      return i + 1 < t.size() && t[i + 1] == '&' ? TypeMark::int64 : TypeMark::int32;
    case '?':
      return TypeMark::unsigned_value;
    default:
      return TypeMark::none;
  }
}

// A radix number from the byte after "&" on.
Number radix_number(std::string_view t, std::size_t i) {
  int base = 8;
  if (i < t.size()) {
    switch (t[i]) {
      case 'H':
      case 'h':
        base = 16;
        ++i;
        break;
      case 'O':
      case 'o':
      case 'Q':
      case 'q':
        ++i;
        break;
      case 'B':
      case 'b':
        base = 2;
        ++i;
        break;
      default:
        break;  // base 8, and the byte is not part of the base
    }
  }

  std::uint64_t value = 0;
  bool any_digit = false;
  bool too_big = false;
  char first = 0;
  for (; i < t.size(); ++i) {
    const int digit = radix_digit(t[i]);
    if (digit < 0 || digit >= base) break;
    if (!any_digit) first = t[i];
    any_digit = true;
    const auto d = static_cast<std::uint64_t>(digit);
    if (value > (UINT64_MAX - d) / static_cast<std::uint64_t>(base)) {
      too_big = true;
    } else {
      value = value * static_cast<std::uint64_t>(base) + d;
    }
  }
  if (!any_digit || too_big) return 0;

  constexpr std::uint64_t bit63 = std::uint64_t{1} << 63;
  const TypeMark mark = type_mark(t, i);
  if (mark == TypeMark::unsigned_value) return value >= bit63 ? 0 : static_cast<Number>(value);

  // Two's complement: 2^63 and up are negative.
  auto result = static_cast<std::int64_t>(value);
  // A leading 0 keeps a value from being taken as a negative 16- or 32-bit one.
  if (first != '0') {
    if (value >= 0x8000 && value <= 0xFFFF && mark != TypeMark::int32 && mark != TypeMark::int64) {
      result -= 0x10000;
    } else if (value >= 0x8000'0000 && value <= 0xFFFF'FFFF && mark != TypeMark::int64) {
      result -= 0x1'0000'0000;
    }
  }
  return static_cast<Number>(result);
}

}  // namespace

Number text_to_number(std::string_view t) {
  std::size_t i = 0;
  while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\n')) ++i;
  if (i < t.size() && t[i] == '&') return radix_number(t, i + 1);
  return decimal_number(t, i);
}

// Other digit counts follow the same rules, clamped to 1 to 18.
Text number_to_text(Number x, int digits, const Site& site) {
  const int kind = std::fpclassify(x);
  if (kind == FP_INFINITE || kind == FP_NAN) runtime_error(errors::overflow, site);
  if (kind == FP_ZERO || kind == FP_SUBNORMAL) return " 0";
  digits = std::clamp(digits, 1, max_used_digits);

  // The magnitude to 18 significant digits, rounded to nearest: d.ddddddddddddddddde±X.
  char buffer[64];
  const std::string_view form(buffer,
                              std::to_chars(buffer, buffer + sizeof buffer, std::fabs(x),
                                            std::chars_format::scientific, max_used_digits - 1)
                                  .ptr);
  std::string expansion(1, form[0]);
  expansion.append(form.substr(2, max_used_digits - 1));
  const std::size_t sign_at = form.find('e') + 1;
  int exponent = 0;
  for (const char c : form.substr(sign_at + 1)) exponent = exponent * 10 + (c - '0');
  // The exponent of the form 0.d1d2... times 10^e.
  int e = (form[sign_at] == '-' ? -exponent : exponent) + 1;

  std::string kept = expansion.substr(0, static_cast<std::size_t>(digits));
  const char next = digits < max_used_digits ? expansion[static_cast<std::size_t>(digits)] : '0';
  if (next >= '5') {
    int j = digits - 1;
    while (j >= 0 && kept[static_cast<std::size_t>(j)] == '9') {
      kept[static_cast<std::size_t>(j)] = '0';
      --j;
    }
    if (j >= 0) {
      ++kept[static_cast<std::size_t>(j)];
    } else {
      kept.insert(kept.begin(), '1');
      kept.pop_back();
      ++e;
    }
  }
  kept.erase(kept.find_last_not_of('0') + 1);  // the first digit is never 0
  const int k = static_cast<int>(kept.size());

  Text text(1, x < 0 ? '-' : ' ');
  if (k <= e && e <= digits) {
    text += kept;
    text.append(static_cast<std::size_t>(e - k), '0');
  } else if (0 < e && e < k) {
    text.append(kept, 0, static_cast<std::size_t>(e));
    text += '.';
    text.append(kept, static_cast<std::size_t>(e));
  } else if (e <= 0 && k - e <= digits) {
    text += '.';
    text.append(static_cast<std::size_t>(-e), '0');
    text += kept;
  } else {
    text += kept[0];
    if (k > 1) {
      text += '.';
      text.append(kept, 1);
    }
    text += 'E';
    text += e > digits ? '+' : '-';
    char exponent_digits[8];
    text.append(exponent_digits,
                std::to_chars(exponent_digits, exponent_digits + 8, std::abs(e - 1)).ptr);
  }
  return text;
}

void store_int16(std::int16_t& v, Number x) {
  // Beyond this nothing rounds into range; the test is false for not-a-number as well.
  if (!(std::fabs(x) < 65536.0L)) {
    set_pending_numeric_error(errors::overflow);
    return;
  }
  // Truncation and the exact fraction do not depend on the rounding mode in force.
  const Number whole = std::trunc(x);
  const Number fraction = std::fabs(x - whole);
  auto rounded = static_cast<long>(whole);
  if (fraction > 0.5L || (fraction == 0.5L && rounded % 2 != 0)) rounded += x < 0 ? -1 : 1;
  if (rounded < -32768 || rounded > 32767) {
    set_pending_numeric_error(errors::overflow);
    return;
  }
  v = static_cast<std::int16_t>(rounded);
}

}  // namespace ploven
