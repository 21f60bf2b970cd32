// Numbers from text and to text by the program's own rules, and the store into 16-bit integers.
#include "support/values/number.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <string>

#include "support/values/decimal.h"

namespace ploven {

namespace {

// Digits after the first 18 significant ones are dropped; 18 digits always fit in 64 bits.
constexpr int max_used_digits = 18;
constexpr std::int64_t max_exponent_magnitude = 9999;

// The decimal exponent Q (of 0.d1d2... times 10^Q) from which a text spells the largest value
// and down to which it spells 0.
constexpr std::int64_t huge_decimal_exponent = 4933;
constexpr Number huge_value{Extended{extended_integer_bit, extended_bias + 127}};

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_sign(char c) { return c == '+' || c == '-'; }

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
  Number value{extended_from_uint64(used)};
  if (power >= 0) {
    value = value * Number(power_of_ten(power));
  } else if (power >= -max_power_of_ten) {
    value = value / Number(power_of_ten(-power));
  } else {
    // 10^-power itself is out of range: divide in two steps.
    value = value / Number(power_of_ten(-power - max_power_of_ten));
    value = value / Number(power_of_ten(max_power_of_ten));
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
  if (mark == TypeMark::unsigned_value) {
    return value >= bit63 ? 0 : static_cast<std::int64_t>(value);
  }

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
  return result;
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
  const ExtendedClass kind = classify(x.bits);
  if (kind == ExtendedClass::infinite || kind == ExtendedClass::nan ||
      kind == ExtendedClass::unsupported) {
    runtime_error(errors::overflow, site);
  }
  if (kind == ExtendedClass::zero || kind == ExtendedClass::subnormal) return " 0";
  digits = std::clamp(digits, 1, max_used_digits);

  // The magnitude to 18 significant digits, rounded to nearest: d.ddddddddddddddddd * 10^X.
  const DecimalDigits expansion = decimal_digits(x.bits, max_used_digits);
  // The exponent of the form 0.d1d2... times 10^e.
  int e = expansion.exponent + 1;

  std::string kept = expansion.digits.substr(0, static_cast<std::size_t>(digits));
  const char next =
      digits < max_used_digits ? expansion.digits[static_cast<std::size_t>(digits)] : '0';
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

  Text text(1, is_negative(x.bits) ? '-' : ' ');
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
  const IntegerResult rounded = to_int64(x.bits);
  if ((rounded.flags & flag_invalid) != 0 || rounded.value < -32768 || rounded.value > 32767) {
    set_pending_numeric_error(errors::overflow);
    return;
  }
  v = static_cast<std::int16_t>(rounded.value);
}

// The trapped conditions of an operation as pending error numbers.
namespace {

Number signalled(ExtendedResult r, std::int16_t invalid_number) {
  if ((r.flags & flag_invalid) != 0) {
    set_pending_numeric_error(invalid_number);
  } else if ((r.flags & flag_divide_by_zero) != 0) {
    set_pending_numeric_error(errors::division_by_zero);
  } else if ((r.flags & flag_overflow) != 0) {
    set_pending_numeric_error(errors::overflow);
  }
  return Number(r.value);
}

Ordering ordering(Number a, Number b, bool signalling) {
  const Comparison c = compare(a.bits, b.bits, signalling);
  if ((c.flags & flag_invalid) != 0) set_pending_numeric_error(errors::bad_argument);
  return c.order;
}

}  // namespace

Number operator+(Number a, Number b) {
  return signalled(add(a.bits, b.bits), errors::bad_argument);
}
Number operator-(Number a, Number b) {
  return signalled(subtract(a.bits, b.bits), errors::bad_argument);
}
Number operator*(Number a, Number b) {
  return signalled(multiply(a.bits, b.bits), errors::bad_argument);
}
Number operator/(Number a, Number b) {
  return signalled(divide(a.bits, b.bits), errors::division_by_zero);
}
bool operator==(Number a, Number b) { return ordering(a, b, false) == Ordering::equal; }
bool operator<(Number a, Number b) { return ordering(a, b, true) == Ordering::less; }
bool operator<=(Number a, Number b) {
  const Ordering o = ordering(a, b, true);
  return o == Ordering::less || o == Ordering::equal;
}

}  // namespace ploven
