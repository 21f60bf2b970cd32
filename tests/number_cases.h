// The test suite's tables of numbers and their text forms, every value written out as its bits
// (n80: sign and exponent, then the significand) so that they hold on every host: the number
// tests check them, and the differential test runs them against the host's x87 as well.
#pragma once

#include <string_view>

#include "tests/extended_bits.h"

namespace ploven::number_cases {

using namespace std::literals;

// 2^127, what a text beyond the extended range reads as.
inline constexpr Number kHuge = n80(0x407E, 0x8000'0000'0000'0000);

struct ReadCase {
  std::string_view text;
  Number want;
};

inline constexpr ReadCase kDecimalCases[] = {
    // Blanks before the number, then sign, digits, point and exponent up to the first byte that
    // does not fit.
    {" -12.50E+2xyz", -1250},
    {"1,000", 1},
    {"12 34", 12},
    {"+-5", 0},
    {".05", n80(0x3FFA, 0xCCCC'CCCC'CCCC'CCCD)},
    {"1e", 1},
    {"1D2", 100},
    {"1.2.3", n80(0x3FFF, 0x9999'9999'9999'999A)},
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
    {"-.5", n80(0xBFFE, 0x8000'0000'0000'0000)},
    {"5.", 5},
    {"007.250", n80(0x4001, 0xE800'0000'0000'0000)},
    // The second point ends the mantissa, so no exponent follows.
    {"1.2.E5", n80(0x3FFF, 0x9999'9999'9999'999A)},
    // Exponents: E, e, D, d; an optional sign; a sign or letter without digits is exponent 0.
    {"1.5e3", 1500},
    {"1.5E-3", n80(0x3FF5, 0xC49B'A5E3'53F7'CED9)},
    {"2d-1", n80(0x3FFC, 0xCCCC'CCCC'CCCC'CCCD)},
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
    {"1234567890123456789", 1234567890123456780},
    {"99999999999999999999", n80(0x4041, 0xAD78'EBC5'AC61'FFF4)},
    {"12345678901234567891234", n80(0x4048, 0xA750'AD93'9D9C'5039)},
    {"000000000000000000001234567890123456789", 1234567890123456780},
    {"0.1234567890123456789", n80(0x3FFB, 0xFCD6'E9BA'37B2'F85D)},
    {"1234567890.123456789", n80(0x401D, 0x932C'05A4'3F35'BA21)},
    {"0.0000000000000000000001", n80(0x3FB5, 0xF1C9'0080'BAF7'2CB1)},
    {"1000000000000000000000", n80(0x4044, 0xD8D7'26B7'177A'8000)},
    // Scaling by a power of ten in extended precision.
    {"0.1", n80(0x3FFB, 0xCCCC'CCCC'CCCC'CCCD)},
    {"1e300", n80(0x43E3, 0xBF21'E440'03AC'DD2D)},
    {"-1e-20", n80(0xBFBC, 0xBCE5'0864'9211'1AEB)},
    {"1e4931", n80(0x7FFB, 0xAC23'C221'16CB'F8A4)},
    {"9.9e4931", n80(0x7FFE, 0xD505'D9D5'BF69'36E5)},
    // Below the normal range the scaling gives a subnormal (no error: underflow is not trapped).
    {"1e-4932", n80(0x0000, 0x2612'47C8'F293'57F0)},
    {"5e-4933", n80(0x0000, 0x1309'23E4'7949'ABF8)},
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
  Number x;
  std::string_view want7;
  std::string_view want15;
};

inline constexpr TextCase kTextCases[] = {
    // A blank or minus sign for the sign, no leading zero, seven and fifteen significant digits,
    // E notation where fixed notation would need more.
    {45, " 45", " 45"},
    {-3, "-3", "-3"},
    {0, " 0", " 0"},
    {n80(0x3FFE, 0x8000'0000'0000'0000), " .5", " .5"},
    {n80(0xBFFD, 0x8000'0000'0000'0000), "-.25", "-.25"},
    {n80(0x4000, 0xA000'0000'0000'0000), " 2.5", " 2.5"},
    {n80(0x3FFD, 0xAAAA'AAAA'AAAA'AAAB), " .3333333", " .333333333333333"},
    {n80(0x3FFE, 0xAAAA'AAAA'AAAA'AAAB), " .6666667", " .666666666666667"},
    {1234567, " 1234567", " 1234567"},
    {12345678, " 1.234568E+7", " 12345678"},
    {100000000, " 1E+8", " 100000000"},
    {n80(0x4016, 0x9896'7F99'9999'999A), " 1E+7", " 9999999.6"},
    {n80(0x3FF2, 0x8164'EF6D'E184'EAB6), " .0001234", " .0001234"},
    {n80(0x3FEE, 0xCF07'E57C'9C07'DDF0), " 1.234E-5", " .00001234"},
    {n80(0x4041, 0xAD78'EBC5'AC62'0000), " 1E+20", " 1E+20"},
    // Zero of either sign and values below the normal range.
    {n80(0x8000, 0x0000'0000'0000'0000), " 0", " 0"},
    {n80(0x0000, 0x0000'0000'0000'0001), " 0", " 0"},
    {n80(0x8000, 0x0080'0000'0000'0000), " 0", " 0"},
    // The ends of the normal range: four exponent digits.
    {n80(0x0001, 0x8000'0000'0000'0000), " 3.362103E-4932", " 3.36210314311209E-4932"},
    {n80(0xFFFE, 0xFFFF'FFFF'FFFF'FFFF), "-1.189731E+4932", "-1.18973149535723E+4932"},
    {n80(0x4CF8, 0xF38D'B1F9'DD3D'AC05), " 1E+1000", " 1E+1000"},
    {n80(0x3305, 0x868A'9188'A89E'1467), " 1E-1000", " 1E-1000"},
    // Whole numbers up to N digits are written out, longer ones get an exponent.
    {9999999, " 9999999", " 9999999"},
    {10000000, " 1E+7", " 10000000"},
    {-1000000, "-1000000", "-1000000"},
    {999999999999999, " 1E+15", " 999999999999999"},
    {1000000000000000, " 1E+15", " 1E+15"},
    {12345678901234567, " 1.234568E+16", " 1.23456789012346E+16"},
    {n80(0x4005, 0xF6E9'78D4'FDF3'B646), " 123.456", " 123.456"},
    // A fraction after the point as long as its digits and zeros fit in N.
    {n80(0x3FFB, 0xCCCC'CCCC'CCCC'CCCD), " .1", " .1"},
    {n80(0x3FE7, 0xD6BF'94D5'E57A'42BC), " .0000001", " .0000001"},
    {n80(0x3FE4, 0xABCC'7711'8461'CEFD), " 1E-8", " .00000001"},
    {n80(0xBFDE, 0xA4ED'3F1B'0E72'604F), "-1.5E-10", "-.00000000015"},
    {n80(0x3FE4, 0xD418'D4B3'F1E5'2BDA), " 1.234567E-8", " .00000001234567"},
    {n80(0x3FCD, 0x901D'7CF7'3AB0'ACD9), " 1E-15", " .000000000000001"},
    {n80(0x3FC9, 0xE695'94BE'C44D'E15B), " 1E-16", " 1E-16"},
    // Rounding by the digit after the N kept ones: a 5 rounds up (no ties to even), and a carry
    // can reach the first digit.
    {n80(0x4013, 0x96B4'3C00'0000'0000), " 1234568", " 1234567.5"},
    {n80(0x4013, 0x96B4'4400'0000'0000), " 1234569", " 1234568.5"},
    {n80(0x3FFE, 0xFFFF'FF54'3388'EE7C), " 1", " .99999996"},
    {-99999995, "-1E+8", "-99999995"},
    {n80(0x3FF1, 0xD1B7'16A8'F61A'5961), " .0001", " .000099999995"},
    // The N digits are taken from the 18-digit expansion, so 1.23456749999999999985 first
    // becomes 1.23456750000000000 and then rounds up.
    {n80(0x3FFF, 0x9E06'4ECE'9A2C'668F), " 1.234568", " 1.2345675"},
};

}  // namespace ploven::number_cases
