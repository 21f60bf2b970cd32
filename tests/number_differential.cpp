// The library's extended arithmetic against the host's x87, bit for bit: every operation on
// many random operands (edge values mixed in), comparing the result and the condition flags;
// decimal digits against the C library's conversion of the x87 value; text_to_number against
// a model of its rules computed in x87 arithmetic. Usage: number_differential [OPERANDS]
// (per operation, default 200000); prints one line per operation and exits non-zero on a
// difference.
#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/run/process_frame.h"
#include "support/values/decimal.h"
#include "support/values/extended.h"
#include "support/values/number.h"
#include "tests/extended_operands.h"
#include "tests/number_cases.h"
#include "tests/x87.h"

namespace ploven {
namespace {

using namespace operands;

// --- the host's side -------------------------------------------------------------------------

constexpr int kFlags = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW | FE_INEXACT;

// The two sides number their flags independently, so each host bit is translated on its own before
// any comparison. FE_INVALID together with FE_INEXACT becomes flag_invalid | flag_inexact, and no
// exception at all gives 0.
unsigned our_flags(int host) {
  return ((host & FE_INVALID) ? flag_invalid : 0) |
         ((host & FE_DIVBYZERO) ? flag_divide_by_zero : 0) |
         ((host & FE_OVERFLOW) ? flag_overflow : 0) | ((host & FE_UNDERFLOW) ? flag_underflow : 0) |
         ((host & FE_INEXACT) ? flag_inexact : 0);
}

// Keeps the compiler from moving the x87 operation across the flag reads.
template <class T>
void pin(T& value) {
  // The empty statement claims to read and rewrite `value` in memory, so the compiler must store
  // it before this point and reload it afterwards, knowing nothing more about its contents.
  asm volatile("" : "+m"(value) : : "memory");
}

// The order matters. Clearing comes first, then the operands are pinned, so the operation can
// neither be folded to a constant nor start before the clear. Pinning the result forces the
// operation to finish before its flags are read. Without the pins the flags could belong to
// nothing or to other work.
template <class Operation>
ExtendedResult on_host(long double a, long double b, Operation operation) {
  std::feclearexcept(FE_ALL_EXCEPT);
  pin(a);
  pin(b);
  long double r = operation(a, b);
  pin(r);
  const int flags = std::fetestexcept(kFlags);
  return {extended_of(r), our_flags(flags)};
}

// --- checking --------------------------------------------------------------------------------

std::string hex(Extended x) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%04X:%016llX", x.sign_exponent,
                static_cast<unsigned long long>(x.significand));
  return buffer;
}

// One report is shared by all workers of an operation. `difference` takes the lock for both the
// count and the output; `differences` may be read without it only after the workers have been
// joined.
struct Report {
  std::mutex lock;
  std::uint64_t differences = 0;
  void difference(const std::string& what) {
    const std::scoped_lock guard(lock);
    // Every difference is counted but only the first five are printed, so a broken operation does
    // not flood the output.
    if (++differences <= 5) std::printf("  DIFFERENT %s\n", what.c_str());
  }
};

// Flags count as much as the value: a correct result that lacks the inexact flag is a difference.
bool same(const ExtendedResult& a, const ExtendedResult& b) {
  return same_bits(a.value, b.value) && a.flags == b.flags;
}

std::string shown_result(const ExtendedResult& r) {
  return hex(r.value) + " flags " + std::to_string(r.flags);
}

// Runs `check(random, report)` `count` times over the host's cores.
void spread(std::uint64_t count, std::uint64_t seed, Report& report,
            const std::function<void(Random&, Report&)>& check) {
  // hardware_concurrency may return 0 when the number is unknown; at least one thread keeps the
  // division below valid.
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    // The first count % threads workers take one extra check, so the shares add up to `count`: 10
    // checks on 4 threads are split 3, 3, 2, 2.
    const std::uint64_t share = count / threads + (t < count % threads ? 1 : 0);
    // `t` and `share` are copied because they change or end with this loop pass, while the worker
    // runs on. The rest can be held by reference because the join below comes before the return.
    workers.emplace_back([&, t, share] {
      // The rounding mode belongs to each thread, so it is set here and not once in main.
      std::fesetround(FE_TONEAREST);
      // Each worker has its own generator, so no lock is needed for drawing. The factor keeps the
      // seeds of different operations apart: seed 1 gives 1000003, 1000004 and so on, seed 2
      // starts at 2000006. The operands drawn therefore depend on the number of threads too.
      Random r{seed * 1'000'003 + t};
      for (std::uint64_t i = 0; i < share; ++i) check(r, report);
    });
  }
  for (std::thread& w : workers) w.join();
}

using Binary = ExtendedResult (*)(Extended, Extended);

void binary(const char* name, Binary ours, long double (*host)(long double, long double), Random& r,
            Report& report) {
  // The declarators are initialized from left to right, so `a` is complete when `partner` derives
  // the second operand from it.
  const Extended a = operand(r), b = partner(r, a);
  const ExtendedResult want = on_host(x87_of(a), x87_of(b), host);
  const ExtendedResult got = ours(a, b);
  if (!same(got, want)) {
    report.difference(std::string(name) + " " + hex(a) + " " + hex(b) + ": " + shown_result(got) +
                      ", x87 " + shown_result(want));
  }
}

// The x87 side is asked three separate questions, each yielding 1 or 0 as a long double so that
// `on_host` can carry it. The relation < raises invalid for any NaN, == only for a signalling one;
// so the flags of `less` are the reference for compare(a, b, true) and those of `equal` for
// compare(a, b, false).
void comparison(Random& r, Report& report) {
  const Extended a = operand(r), b = r.chance(20) ? a : partner(r, a);
  const long double x = x87_of(a), y = x87_of(b);
  const ExtendedResult less =
      on_host(x, y, [](long double p, long double q) -> long double { return p < q; });
  const ExtendedResult greater =
      on_host(x, y, [](long double p, long double q) -> long double { return q < p; });
  const ExtendedResult equal =
      on_host(x, y, [](long double p, long double q) -> long double { return p == q; });
  const bool host_less = x87_of(less.value) != 0, host_greater = x87_of(greater.value) != 0;
  const bool host_equal = x87_of(equal.value) != 0;
  // If none of the three relations holds, an operand is a NaN and the order is unordered.
  const Ordering host_order = host_less      ? Ordering::less
                              : host_greater ? Ordering::greater
                              : host_equal   ? Ordering::equal
                                             : Ordering::unordered;
  const Comparison ordered = compare(a, b, true), quiet = compare(a, b, false);
  if (ordered.order != host_order || ordered.flags != less.flags || quiet.order != host_order ||
      quiet.flags != equal.flags) {
    report.difference("compare " + hex(a) + " " + hex(b) + ": order " +
                      std::to_string(static_cast<int>(ordered.order)) + " flags " +
                      std::to_string(ordered.flags) + "/" + std::to_string(quiet.flags) + ", x87 " +
                      std::to_string(static_cast<int>(host_order)) + " flags " +
                      std::to_string(less.flags) + "/" + std::to_string(equal.flags));
  }
}

void from_integer(Random& r, Report& report) {
  // The random shift spreads the values over all magnitudes; unshifted 64-bit numbers would nearly
  // all be huge.
  const std::uint64_t bits = r.next() >> r.below(64);
  // Negation is done on the unsigned value, where wrapping is defined: 5 becomes 2^64 - 5, which
  // the cast turns into -5. No flags are compared in this check, since every 64-bit integer fits
  // the 64-bit significand exactly.
  const auto signed_value = static_cast<std::int64_t>(r.chance(50) ? bits : ~bits + 1);
  long double host_signed = static_cast<long double>(signed_value);
  long double host_unsigned = static_cast<long double>(bits);
  pin(host_signed);
  pin(host_unsigned);
  if (!same_bits(extended_from_int64(signed_value), extended_of(host_signed)) ||
      !same_bits(extended_from_uint64(bits), extended_of(host_unsigned))) {
    report.difference("from integer " + std::to_string(signed_value) + " / " +
                      std::to_string(bits));
  }
}

// Both host conversions follow the current rounding mode, which `spread` sets to nearest with ties
// to even, so 2.5 becomes 2. The flags are cleared between them so that each conversion is judged
// by its own.
void to_integer(Random& r, Report& report) {
  const Extended a = integral_operand(r);
  long double x = x87_of(a);
  std::feclearexcept(FE_ALL_EXCEPT);
  pin(x);
  long double host_rounded = std::rintl(x);
  pin(host_rounded);
  const unsigned rounded_flags = our_flags(std::fetestexcept(kFlags));
  std::feclearexcept(FE_ALL_EXCEPT);
  // Pinning `x` again keeps llrintl from being moved ahead of the second clear.
  pin(x);
  long long host_integer = std::llrintl(x);
  pin(host_integer);
  const unsigned integer_flags = our_flags(std::fetestexcept(kFlags));
  const ExtendedResult rounded = round_to_integral(a);
  const IntegerResult integer = to_int64(a);
  if (!same(rounded, {extended_of(host_rounded), rounded_flags}) || integer.value != host_integer ||
      integer.flags != integer_flags) {
    report.difference("to integer " + hex(a) + ": " + shown_result(rounded) + " " +
                      std::to_string(integer.value) + " flags " + std::to_string(integer.flags) +
                      ", x87 " + hex(extended_of(host_rounded)) + " flags " +
                      std::to_string(rounded_flags) + " " + std::to_string(host_integer) +
                      " flags " + std::to_string(integer_flags));
  }
}

// The C library's digits of the x87 value, rounded to nearest.
DecimalDigits host_digits(long double x, int count) {
  // For 1234.5 and a count of 3 the text is 1.23e+03, which gives the digits 123 and the exponent
  // 3. The sign is dropped by fabs, so digits are compared for the magnitude only.
  char buffer[64];
  const char* end = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(x),
                                  std::chars_format::scientific, count - 1)
                        .ptr;
  const std::string_view form(buffer, static_cast<std::size_t>(end - buffer));
  DecimalDigits d;
  d.digits = std::string(1, form[0]);
  // With a single digit there is no point in the text, and position 2 would already lie in the
  // exponent.
  if (count > 1) d.digits += form.substr(2, static_cast<std::size_t>(count - 1));
  const std::size_t e = form.find('e');
  // from_chars accepts a minus sign but no plus, so a plus is skipped along with the e, while e-05
  // is read from its minus as -5.
  std::from_chars(form.data() + e + (form[e + 1] == '+' ? 2 : 1), end, d.exponent);
  return d;
}

void digits_of(Extended a, int count, Report& report) {
  const DecimalDigits got = decimal_digits(a, count), want = host_digits(x87_of(a), count);
  if (got.digits != want.digits || got.exponent != want.exponent) {
    report.difference("digits of " + hex(a) + " (" + std::to_string(count) + "): " + got.digits +
                      "e" + std::to_string(got.exponent) + ", C library " + want.digits + "e" +
                      std::to_string(want.exponent));
  }
}

void decimal(Random& r, Report& report) {
  Extended a = operand(r);
  const ExtendedClass c = classify(a);
  // These classes have no digits to compare, so a finite value with a binary exponent from -70 to
  // 69 takes their place. Subnormals stay in the test.
  if (c == ExtendedClass::zero || c == ExtendedClass::infinite || c == ExtendedClass::nan) {
    a = make(false, static_cast<int>(extended_bias - 70 + r.below(140)), significand(r));
  }
  digits_of(a, r.chance(80) ? 18 : static_cast<int>(1 + r.below(18)), report);
}

// --- text_to_number against a model computed in x87 arithmetic -------------------------------

std::vector<long double> host_powers_of_ten() {
  std::vector<long double> powers;
  for (int n = 0; n <= max_power_of_ten; ++n) {
    powers.push_back(std::strtold(("1e" + std::to_string(n)).c_str(), nullptr));
  }
  return powers;
}
// Filled before main starts and only read afterwards, so the workers share it without a lock.
// Index n holds 10^n.
const std::vector<long double> kPowers = host_powers_of_ten();

// The value of a decimal text by the rules: the first 18 significant digits, scaled by the
// power of ten that the point and the exponent call for, with the clamps at both ends.
long double model_value(std::string_view t) {
  std::size_t i = 0;
  while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\n')) ++i;
  bool negative = false;
  // Only one sign is consumed: in +-5 the minus stops the digit loop at once, and the result is 0.
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  // Leading zeros are kept for now because `after_point` counts them too: .05 gives 05 with two
  // digits after the point.
  std::string all;
  long after_point = 0;
  bool point = false;
  for (; i < t.size() && ((t[i] >= '0' && t[i] <= '9') || (t[i] == '.' && !point)); ++i) {
    if (t[i] == '.') {
      point = true;
    } else {
      all += t[i];
      after_point += point ? 1 : 0;
    }
  }
  long exponent = 0;
  if (!all.empty() && i < t.size() &&
      std::string_view("EeDd").find(t[i]) != std::string_view::npos) {
    ++i;
    bool exponent_negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) exponent_negative = t[i++] == '-';
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
      // The cap is applied at every digit, so a long exponent cannot overflow: 99999 stays at
      // 9999.
      exponent = std::min(exponent * 10 + (t[i] - '0'), 9999L);
    }
    if (exponent_negative) exponent = -exponent;
  }
  const std::size_t first = all.find_first_not_of('0');
  // No digits or only zeros give a positive zero, even after a minus sign; the bitwise comparison
  // would notice a negative one.
  if (first == std::string::npos) return 0;
  const std::string significant = all.substr(first);
  // `q` is the exponent of the value written as 0.ddd times 10^q. For 12.5e3 it is 3 - 1 + 3 = 5,
  // that is 0.125 times 10^5.
  const long q = static_cast<long>(significant.size()) - after_point + exponent;
  if (q >= 4933) return negative ? -0x1p127L : 0x1p127L;
  if (q <= -4933) return 0;
  // Eighteen digits stay below 10^18, so they fit the integer and convert to long double exactly;
  // rounding begins only with the scaling.
  std::uint64_t used = 0;
  for (std::size_t k = 0; k < significant.size() && k < 18; ++k)
    used = used * 10 + (significant[k] - '0');
  // Each digit dropped after the 18th raises the power by one: 1234567890123456789 becomes
  // 123456789012345678 with power 1. As `power` equals `q` less the number of digits used, the
  // limits on `q` keep it between -4950 and 4931, which bounds the table indexes below.
  const long power =
      exponent - after_point + std::max(0L, static_cast<long>(significant.size()) - 18);
  long double value = static_cast<long double>(used);
  // Negative powers divide instead of multiplying by a fraction such as 0.1, which has no exact
  // binary form: 1.5e-3 is computed as 15 / 10^4.
  if (power >= 0) {
    value *= kPowers[static_cast<std::size_t>(power)];
  } else if (power >= -max_power_of_ten) {
    value /= kPowers[static_cast<std::size_t>(-power)];
  } else {
    // The divisor would lie beyond the table, so it is split in two. The small part goes first,
    // leaving the step into the subnormal range to the last division; another order could round
    // differently.
    value /= kPowers[static_cast<std::size_t>(-power - max_power_of_ten)];
    value /= kPowers[max_power_of_ten];
  }
  return negative ? -value : value;
}

void text_value(std::string_view text, Report& report) {
  const Number got = text_to_number(text);
  const long double want = model_value(text);
  if (!same_bits(got.bits, extended_of(want))) {
    report.difference("text_to_number \"" + std::string(text.substr(0, 60)) +
                      "\": " + hex(got.bits) + ", x87 " + hex(extended_of(want)));
  }
}

// --- the run ----------------------------------------------------------------------------------

struct Operation {
  const char* name;
  // Called from several threads at once, so a check may share nothing but the Report, and must
  // draw its operands from the Random it is given.
  std::function<void(Random&, Report&)> check;
};

}  // namespace
}  // namespace ploven

int main(int argc, char** argv) {
  using namespace ploven;
  // An argument that does not start with a number reads as 0; then only the powers of ten and the
  // suite's cases are compared.
  const std::uint64_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 200000;
  reset_process_frame();

  const Operation operations[] = {
      {"add",
       [](Random& r, Report& rep) {
         binary(
             "add", add, [](long double a, long double b) { return a + b; }, r, rep);
       }},
      {"subtract",
       [](Random& r, Report& rep) {
         binary(
             "subtract", subtract, [](long double a, long double b) { return a - b; }, r, rep);
       }},
      {"multiply",
       [](Random& r, Report& rep) {
         binary(
             "multiply", multiply, [](long double a, long double b) { return a * b; }, r, rep);
       }},
      {"divide",
       [](Random& r, Report& rep) {
         binary(
             "divide", divide, [](long double a, long double b) { return a / b; }, r, rep);
       }},
      {"compare", comparison},
      {"from integer", from_integer},
      {"to integer", to_integer},
      {"decimal digits", decimal},
      {"text to number", [](Random& r, Report& rep) { text_value(random_text(r), rep); }},
  };

  int passed = 0, failed = 0;
  // The totals count lines of output, not operands: one difference is enough to make an operation
  // failed. The flush shows each line before the next long run begins.
  auto result = [&](const std::string& name, std::uint64_t operands, const Report& report) {
    std::printf("%-16s %10llu operands, %llu different\n", name.c_str(),
                static_cast<unsigned long long>(operands),
                static_cast<unsigned long long>(report.differences));
    std::fflush(stdout);
    (report.differences == 0 ? passed : failed) += 1;
  };

  // Seeds follow the order of the table, so inserting an operation changes the operands of those
  // after it.
  std::uint64_t seed = 1;
  for (const Operation& op : operations) {
    Report report;
    spread(count, seed++, report, op.check);
    result(op.name, count, report);
  }

  // Every power of ten that text_to_number scales by, against the C library's reading.
  {
    Report report;
    for (int n = 0; n <= max_power_of_ten; ++n) {
      if (!same_bits(power_of_ten(n), extended_of(kPowers[static_cast<std::size_t>(n)]))) {
        report.difference("10^" + std::to_string(n) + ": " + hex(power_of_ten(n)));
      }
    }
    result("powers of ten", max_power_of_ten + 1, report);
  }

  // The test suite's cases: its decimal texts against the model, the digits of its numbers
  // against the C library.
  {
    Report report;
    std::uint64_t n = 0;
    // The `want` column is not used here: each text goes through both text_to_number and the
    // model, which ties the suite's inputs to x87 arithmetic.
    for (const auto& c : number_cases::kDecimalCases) {
      text_value(c.text, report);
      ++n;
    }
    for (const auto& c : number_cases::kTextCases) {
      const Extended x = c.x.bits;
      const ExtendedClass kind = classify(x);
      // Zeros and subnormals are left out and not counted. Each remaining number is compared at 18
      // lengths but adds one to `n`, so the differences can outnumber the operands shown.
      if (kind != ExtendedClass::normal) continue;
      for (int digits = 1; digits <= 18; ++digits) digits_of(x, digits, report);
      ++n;
    }
    result("suite's cases", n, report);
  }

  std::printf("differential: %d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
