// The test suite's tables of numbers and their text forms: the number tests check them, and
// the differential test runs them against the host's x87 as well.
#pragma once

#include <limits>
#include <string_view>

namespace ploven::number_cases {

using namespace std::literals;

inline constexpr long double kHuge = 0x1p127L;  // what a text beyond the extended range reads as

struct ReadCase {
  std::string_view text;
  long double want;
};

inline constexpr ReadCase kDecimalCases[] = {
    // Blanks before the number, then sign, digits, point and exponent up to the first byte that
    // does not fit.
    {" -12.50E+2xyz", -1250},
    {"1,000", 1},
    {"12 34", 12},
    {"+-5", 0},
    {".05", 0.05L},
    {"1e", 1},
    {"1D2", 100},
    {"1.2.3", 1.2L},
    // Texts that spell no number.
    {"", 0},
    {"  ", 0},
    {"-", 0},
    {"+", 0},
    {".", 0},
    {"-.", 0},
    {"- 5", 0},
    {"abc", 0},
    {"e5", 0},
    {".e5", 0},
    {"0000", 0},
    {"-0.000e7", 0},
    // Only blank, tab and line feed are skipped.
    {" \t5", 5},
    {"\n\n 7", 7},
    {"\r5", 0},
    {"\v5", 0},
    {"\f5", 0},
    {"\0"
     "5"sv,
     0},
    {"1\0"
     "5"sv,
     1},
    {"1\r\n", 1},
    // Sign and point.
    {"+7", 7},
    {"-.5", -0.5L},
    {"5.", 5},
    {"007.250", 7.25L},
    {"1.2.E5", 1.2L},  // the second point ends the mantissa, so no exponent follows
    // Exponents: E, e, D, d; an optional sign; a sign or letter without digits is exponent 0.
    {"1.5e3", 1500},
    {"1.5E-3", 0.0015L},
    {"2d-1", 0.2L},
    {"-3D+2", -300},
    {"1e+", 1},
    {"1e-", 1},
    {"1e+-2", 1},
    {"1E 2", 1},
    {"1.E2", 100},
    {".5e1", 5},
    {"1e2.5", 100},
    {"1E2E3", 100},
    {"1x2", 1},
    {"1f2", 1},
    // At most 18 significant digits are used; the rest are dropped without rounding but still
    // move the point.
    {"1234567890123456789", 1234567890123456780.0L},
    {"99999999999999999999", 99999999999999999900.0L},
    {"12345678901234567891234", 12345678901234567800000.0L},
    {"000000000000000000001234567890123456789", 1234567890123456780.0L},
    {"0.1234567890123456789", 0.123456789012345678L},
    {"1234567890.123456789", 1234567890.12345678L},
    {"0.0000000000000000000001", 1e-22L},
    {"1000000000000000000000", 1e21L},
    // Scaling by a power of ten in extended precision.
    {"0.1", 0.1L},
    {"1e300", 1e300L},
    {"-1e-20", -1e-20L},
    {"1e4931", 1e4931L},
    // From a decimal exponent Q of 4933 (0.1 times 10^4933 = 1e4932) the value is 2^127 with
    // its sign; from -4933 down it is 0.
    {"1e4932", kHuge},
    {".1e4933", kHuge},
    {"-1e4932", -kHuge},
    {"12e4931", kHuge},
    {"1e9999", kHuge},
    {"1e99999", kHuge},
    {"-1e99999", -kHuge},
    {"1e-4934", 0},
    {".1e-4933", 0},
    {"-1e-99999", 0},
};

struct TextCase {
  long double x;
  std::string_view want7;
  std::string_view want15;
};

inline constexpr TextCase kTextCases[] = {
    // A blank or minus sign for the sign, no leading zero, seven and fifteen significant digits,
    // E notation where fixed notation would need more.
    {45, " 45", " 45"},
    {-3, "-3", "-3"},
    {0, " 0", " 0"},
    {0.5L, " .5", " .5"},
    {-0.25L, "-.25", "-.25"},
    {2.5L, " 2.5", " 2.5"},
    {1.0L / 3, " .3333333", " .333333333333333"},
    {2.0L / 3, " .6666667", " .666666666666667"},
    {1234567, " 1234567", " 1234567"},
    {12345678, " 1.234568E+7", " 12345678"},
    {100000000, " 1E+8", " 100000000"},
    {9999999.6L, " 1E+7", " 9999999.6"},
    {0.0001234L, " .0001234", " .0001234"},
    {0.00001234L, " 1.234E-5", " .00001234"},
    {1e20L, " 1E+20", " 1E+20"},
    // Zero of either sign and values below the normal range.
    {-0.0L, " 0", " 0"},
    {std::numeric_limits<long double>::denorm_min(), " 0", " 0"},
    {-0x1p-16390L, " 0", " 0"},
    // The ends of the normal range: four exponent digits.
    {0x1p-16382L, " 3.362103E-4932", " 3.36210314311209E-4932"},
    {-std::numeric_limits<long double>::max(), "-1.189731E+4932", "-1.18973149535723E+4932"},
    {1e1000L, " 1E+1000", " 1E+1000"},
    {1e-1000L, " 1E-1000", " 1E-1000"},
    // Whole numbers up to N digits are written out, longer ones get an exponent.
    {9999999, " 9999999", " 9999999"},
    {10000000, " 1E+7", " 10000000"},
    {-1000000, "-1000000", "-1000000"},
    {999999999999999, " 1E+15", " 999999999999999"},
    {1e15L, " 1E+15", " 1E+15"},
    {12345678901234567, " 1.234568E+16", " 1.23456789012346E+16"},
    {123.456L, " 123.456", " 123.456"},
    // A fraction after the point as long as its digits and zeros fit in N.
    {0.1L, " .1", " .1"},
    {1e-7L, " .0000001", " .0000001"},
    {1e-8L, " 1E-8", " .00000001"},
    {-1.5e-10L, "-1.5E-10", "-.00000000015"},
    {0.00000001234567L, " 1.234567E-8", " .00000001234567"},
    {1e-15L, " 1E-15", " .000000000000001"},
    {1e-16L, " 1E-16", " 1E-16"},
    // Rounding by the digit after the N kept ones: a 5 rounds up (no ties to even), and a carry
    // can reach the first digit.
    {1234567.5L, " 1234568", " 1234567.5"},
    {1234568.5L, " 1234569", " 1234568.5"},
    {0.99999996L, " 1", " .99999996"},
    {-99999995, "-1E+8", "-99999995"},
    {0.000099999995L, " .0001", " .000099999995"},
    // The N digits are taken from the 18-digit expansion, so 1.23456749999999999985 first
    // becomes 1.23456750000000000 and then rounds up.
    {1.2345674999999999999L, " 1.234568", " 1.2345675"},
};

}  // namespace ploven::number_cases
