// libFuzzer target: text_to_number, number_to_text and store_int16 over arbitrary bytes.
//
// The input is a text for text_to_number; its first ten bytes, when there are ten, are also
// the bit pattern of a second number (any value arithmetic can make: zeros, subnormals,
// normals, infinities, not-a-number). Checked for every number x that is met:
// - text_to_number gives a finite value, and 0 for a mantissa of zeros only;
// - number_to_text raises error 6 exactly for an infinity or not-a-number;
// - a text form has the shape of the rules (sign, at most N digits, no trailing zero after a
//   point) and, away from the ends of the extended range, reads back within half a unit of
//   its last digit and gives itself again (the form is a fixed point);
// - a decimal text whose value is D * 10^p, D of at most N digits without trailing zeros and
//   -10 <= p <= 27, reads back from its N-digit form exactly. Why that is sound: the text's
//   reading takes D with at most 17 trailing zeros (its first 18 digits), the form's reading D
//   itself or D with zeros, and both scale by 10^q with |q| <= 27; such a power of ten is exact
//   (5^27 < 2^64) and so are the digits, so each reading is one correctly rounded multiply or
//   divide of the same decimal value, and they agree. The form does spell D * 10^p: x is
//   within 2^-64 of it, far less than half a unit of the 18th digit the form is rounded from;
// - store_int16 stores the nearest integer, halves to even, when it fits, and otherwise
//   leaves the variable and error 6 pending.
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "support/run/process_frame.h"
#include "support/run/runtime.h"
#include "support/values/number.h"
#include "tests/x87.h"

namespace {

using namespace ploven;
using fuzzing::escaped;
using fuzzing::finding;

std::string show(Number x) { return shown(x); }

// The decimal value that the start of a text spells, by the syntax of text_to_number: the
// significant digits without leading and trailing zeros, and the power of ten they stand at.
struct DecimalValue {
  bool decimal = false;  // false for a radix number
  std::string digits;    // empty for a zero value
  std::int64_t power = 0;
};

DecimalValue decimal_value(std::string_view t) {
  DecimalValue value;
  std::size_t i = 0;
  while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\n')) ++i;
  if (i < t.size() && t[i] == '&') return value;
  value.decimal = true;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  std::string all;
  std::int64_t after_point = 0;
  bool point = false;
  for (; i < t.size(); ++i) {
    if (t[i] == '.' && !point) {
      point = true;
    } else if (t[i] >= '0' && t[i] <= '9') {
      all += t[i];
      if (point) ++after_point;
    } else {
      break;
    }
  }
  std::int64_t exponent = 0;
  if (!all.empty() && i < t.size() && std::string_view("EeDd").find(t[i]) != std::string::npos) {
    ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i)
      exponent = std::min<std::int64_t>(exponent * 10 + (t[i] - '0'), 9999);
    if (negative) exponent = -exponent;
  }
  const std::size_t first = all.find_first_not_of('0');
  if (first == std::string::npos) return value;
  const std::size_t last = all.find_last_not_of('0');
  value.digits = all.substr(first, last - first + 1);
  value.power = exponent - after_point + static_cast<std::int64_t>(all.size() - 1 - last);
  return value;
}

// number_to_text as a step: the text, or the error number it raised.
struct Form {
  Text text;
  std::int16_t error = 0;
};

Form text_form(Number x, int digits) {
  Form form;
  process_frame().error_number = 0;
  if (!step([&] { form.text = number_to_text(x, digits); }))
    form.error = process_frame().error_number;
  return form;
}

// The shape of an N-digit text form: "-" or blank, then digits with at most one point, then
// an optional exponent "E+d..." or "E-d..."; at most N digits before the exponent, no trailing
// zero after a point, no leading zero except in " 0".
void check_shape(const Text& s, int digits, Number x) {
  auto fail = [&](const char* why) {
    finding(std::string("number_to_text ") + why + ": " + escaped(s) + " for " + show(x) +
            " with " + std::to_string(digits) + " digits");
  };
  if (s == " 0") return;  // whatever the sign
  if (s.empty() || (s[0] != ' ' && s[0] != '-')) fail("has no sign position");
  if ((s[0] == '-') != (x87_of(x) < 0)) fail("has the wrong sign");
  const std::size_t e = s.find('E');
  const std::string_view mantissa =
      std::string_view(s).substr(1, e == std::string::npos ? e : e - 1);
  int digit_count = 0;
  int points = 0;
  for (const char c : mantissa) {
    if (c == '.') {
      ++points;
    } else if (c >= '0' && c <= '9') {
      ++digit_count;
    } else {
      fail("has a stray byte");
    }
  }
  if (digit_count == 0 || digit_count > digits || points > 1) fail("has a bad mantissa");
  if (mantissa[0] == '0') fail("has a leading zero");
  if (points == 1 && mantissa.back() == '0') fail("has a trailing zero after the point");
  if (mantissa.back() == '.') fail("ends in a point");
  if (e != std::string::npos) {
    if (e + 2 >= s.size() || (s[e + 1] != '+' && s[e + 1] != '-') || s.size() > e + 6)
      fail("has a bad exponent");
    for (std::size_t i = e + 2; i < s.size(); ++i)
      if (s[i] < '0' || s[i] > '9') fail("has a bad exponent digit");
  }
}

// The checks of the text forms of x, and of x read back from them.
void check_forms(Number x, const DecimalValue* from_text) {
  const bool finite = std::isfinite(x87_of(x));
  for (const int digits : {7, 15}) {
    const Form form = text_form(x, digits);
    if (!finite) {
      if (form.error != 6) finding("number_to_text of " + show(x) + " did not raise error 6");
      continue;
    }
    if (form.error != 0) {
      finding("number_to_text of " + show(x) + " raised error " + std::to_string(form.error));
    }
    check_shape(form.text, digits, x);
    if (!std::isnormal(x87_of(x))) {
      if (form.text != " 0") finding("number_to_text of " + show(x) + " is not \" 0\"");
      continue;
    }

    const Number y = text_to_number(form.text);
    // Far from the ends of the range, where a text reads back with the rules' ordinary scaling.
    const long double magnitude = std::fabs(x87_of(x));
    if (magnitude > 1e-4890L && magnitude < 1e4890L) {
      const long double bound =
          5.01L * std::pow(10.0L, static_cast<long double>(-digits)) * magnitude;
      if (!(std::fabs(x87_of(y) - x87_of(x)) <= bound)) {
        finding("text form " + escaped(form.text) + " of " + show(x) + " reads back as " + show(y));
      }
      const Form again = text_form(y, digits);
      if (again.text != form.text) {
        finding("text form " + escaped(form.text) + " of " + show(x) + " reads back as " + show(y) +
                ", whose form is " + escaped(again.text));
      }
    }
    if (from_text != nullptr && !from_text->digits.empty() &&
        from_text->digits.size() <= static_cast<std::size_t>(digits) && from_text->power >= -10 &&
        from_text->power <= 27 && !(y == x)) {
      finding("decimal " + from_text->digits + "E" + std::to_string(from_text->power) +
              " read as " + show(x) + " has the " + std::to_string(digits) + "-digit form " +
              escaped(form.text) + ", which reads back as " + show(y));
    }
  }
}

void check_store(Number x) {
  constexpr std::int16_t untouched = 12345;
  std::int16_t v = untouched;
  process_frame().pending_numeric_error = 0;
  store_int16(v, x);
  const std::int16_t pending = process_frame().pending_numeric_error;
  process_frame().pending_numeric_error = 0;
  if (std::fegetround() != FE_TONEAREST) finding("store_int16 left another rounding mode");
  bool fits = false;
  long double nearest = 0;
  if (std::isfinite(x87_of(x))) {
    nearest = std::nearbyint(x87_of(x));  // to nearest, halves to even, in the mode checked above
    fits = nearest >= -32768 && nearest <= 32767;
  }
  if (fits && (v != nearest || pending != 0)) {
    finding("store_int16 of " + show(x) + " stored " + std::to_string(v) + " with error " +
            std::to_string(pending) + " pending");
  }
  if (!fits && (v != untouched || pending != 6)) {
    finding("store_int16 of " + show(x) + " that does not fit stored " + std::to_string(v) +
            " with error " + std::to_string(pending) + " pending");
  }
}

// Ten bytes as an extended value, with the explicit integer bit made what arithmetic gives it:
// set for normals, infinities and not-a-number values, clear for zeros and subnormals.
Number extended_from_bytes(const std::uint8_t* bytes) {
  Extended x;
  std::memcpy(&x.significand, bytes, 8);
  std::memcpy(&x.sign_exponent, bytes + 8, 2);
  if ((x.sign_exponent & extended_exponent_mask) == 0) {
    x.significand &= ~extended_integer_bit;
  } else {
    x.significand |= extended_integer_bit;
  }
  return Number(x);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  reset_process_frame();
  continue_on_error();
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const Number x = text_to_number(text);
  if (!std::isfinite(x87_of(x))) finding("text_to_number of " + escaped(text) + " is " + show(x));
  const DecimalValue value = decimal_value(text);
  if (value.decimal && value.digits.empty() && !(x == 0))
    finding("text_to_number of " + escaped(text) + " with no significant digit is " + show(x));
  check_forms(x, value.decimal ? &value : nullptr);
  check_store(x);

  if (size >= 10) {
    const Number y = extended_from_bytes(data);
    check_forms(y, nullptr);
    check_store(y);
  }
  return 0;
}
