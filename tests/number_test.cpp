// Tests of the number layer: reading numbers from text, their text forms, and 16-bit stores.
#include "support/number.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "support/process_frame.h"
#include "support/runtime.h"

namespace ploven {
namespace {

using namespace std::literals;

constexpr Number kInf = std::numeric_limits<Number>::infinity();
constexpr Number kNaN = std::numeric_limits<Number>::quiet_NaN();
constexpr Number kHuge = 0x1p127L;  // what a text beyond the extended range reads as

class NumberTest : public testing::Test {
 protected:
  void SetUp() override { reset_process_frame(); }
  void TearDown() override {
    std::fesetround(FE_TONEAREST);
    reset_process_frame();
  }
};

// --- text_to_number, decimal forms ---------------------------------------------------------

struct ReadCase {
  std::string_view text;
  Number want;
};

constexpr ReadCase kDecimalCases[] = {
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

TEST_F(NumberTest, ReadsDecimalNumbers) {
  for (const auto& c : kDecimalCases) {
    EXPECT_EQ(text_to_number(c.text), c.want) << '"' << c.text << '"';
  }
}

TEST_F(NumberTest, SkipsOnlyBlankTabAndLineFeed) {
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == '&') continue;
    const bool skipped = c == ' ' || c == '\t' || c == '\n';
    EXPECT_EQ(text_to_number(std::string(1, c) + "5"), skipped ? 5 : 0) << "byte " << byte;
  }
}

// The point and the exponent over long texts: dropped digits, leading zeros after the point,
// and an exponent that stops growing at 9999.
TEST_F(NumberTest, LongTexts) {
  const std::string zeros(10000, '0');
  struct Case {
    std::string text;
    Number want;
  };
  const Case cases[] = {
      {"1" + zeros, kHuge},
      {"-1" + std::string(4932, '0'), -kHuge},  // Q = 4933
      {"." + zeros + "1", 0},
      {"." + zeros + "1e10005", 0.01L},  // not 1e4: the exponent counts only up to 9999
      {"1" + zeros + "e-10005", 10},     // not 1e-5
      {zeros + "5", 5},
      {zeros + "." + std::string(9997, '0') + "25e9999", 25},
      {"7" + std::string(100000, '9') + "e-99999", kHuge},  // -9999 cannot undo the digits
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_to_number(c.text), c.want) << c.text.substr(0, 40) << "...";
  }
}

// At the small end the value is formed, however inexactly, instead of being 0 or garbage.
TEST_F(NumberTest, SmallestDecimalExponentGivesATinyValue) {
  const Number tiny = text_to_number("1e-4933");
  EXPECT_GT(tiny, 0);
  EXPECT_LT(tiny, 1e-4932L);
}

// --- text_to_number, radix forms -----------------------------------------------------------

constexpr ReadCase kRadixCases[] = {
    // Hexadecimal, binary and octal forms: up to four hex digits give a 16-bit integer (&HFFFF
    // is -1), a trailing & or a fifth digit a 32-bit one.
    {"&HFF", 255},
    {"&HFFFF", -1},
    {"&HFFFF&", 65535},
    {"&H0FFFF", 65535},
    {"&B101", 5},
    {"&17", 15},
    // The base letters in either case; any other byte means base 8 and stays unread.
    {"&h1f", 31},
    {"&HaBc", 2748},
    {"&O17", 15},
    {"&o17", 15},
    {"&Q17", 15},
    {"&q17", 15},
    {"&b11", 3},
    {"&X17", 0},
    {"  &H10", 16},
    // Digits end at the first byte that is not a digit below the base; no digit gives 0.
    {"&18", 1},
    {"&B1012", 5},
    {"&b2", 0},
    {"&HFG", 15},
    {"&HG", 0},
    {"&H", 0},
    {"&", 0},
    {"&H 10", 0},
    {"-&H10", 0},
    {"&H-1", 0},
    // 16-bit adjustment: 32,768 to 65,535 loses 65,536 unless the mark is & or &&, or the
    // first digit is 0.
    {"&H7FFF", 32767},
    {"&H8000", -32768},
    {"&H8000%", -32768},
    {"&H8000&", 32768},
    {"&H8000&&", 32768},
    {"&H8000&&&", 32768},
    {"&H8000?", 32768},
    {"&H8000??", 32768},
    {"&H8000???", 32768},
    {"&H8000 &", -32768},
    {"&H08000", 32768},
    {"&HFFFF%", -1},
    {"&HFFFF&&", 65535},
    {"&HFFFF???", 65535},
    {"&H10000", 65536},
    {"&O177777", -1},
    {"&O0177777", 65535},
    {"&B1111111111111111", -1},
    {"&B01111111111111111", 65535},
    // 32-bit adjustment: 2^31 to 2^32 - 1 loses 2^32 unless the mark is && (or ?), or the
    // first digit is 0.
    {"&H7FFFFFFF", 2147483647},
    {"&H80000000", -2147483648.0L},
    {"&H80000000%", -2147483648.0L},
    {"&H80000000&", -2147483648.0L},
    {"&H80000000&&", 2147483648.0L},
    {"&H80000000?", 2147483648.0L},
    {"&H080000000", 2147483648.0L},
    {"&HFFFFFFFF", -1},
    {"&HFFFFFFFF&", -1},
    {"&HFFFFFFFF&&", 4294967295.0L},
    {"&H100000000", 4294967296.0L},
    // 64 bits in two's complement; ? makes 2^63 and up 0; more than 64 bits is 0.
    {"&H7FFFFFFFFFFFFFFF", 9223372036854775807.0L},
    {"&H8000000000000000", -0x1p63L},
    {"&H8000000000000000&&", -0x1p63L},
    {"&H8000000000000000?", 0},
    {"&H7FFFFFFFFFFFFFFF??", 9223372036854775807.0L},
    {"&HFFFFFFFFFFFFFFFF", -1},
    {"&H0FFFFFFFFFFFFFFFF", -1},
    {"&O1777777777777777777777", -1},
    {"&H10000000000000000", 0},
    {"&O2000000000000000000000", 0},
    {"&HFFFFFFFFFFFFFFFFF", 0},
    {"&H000000000000000000000001", 1},
};

TEST_F(NumberTest, ReadsRadixNumbers) {
  for (const auto& c : kRadixCases) {
    EXPECT_EQ(text_to_number(c.text), c.want) << '"' << c.text << '"';
  }
}

// --- number_to_text ------------------------------------------------------------------------

struct TextCase {
  Number x;
  std::string_view want7;
  std::string_view want15;
};

constexpr TextCase kTextCases[] = {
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
    {std::numeric_limits<Number>::denorm_min(), " 0", " 0"},
    {-0x1p-16390L, " 0", " 0"},
    // The ends of the normal range: four exponent digits.
    {0x1p-16382L, " 3.362103E-4932", " 3.36210314311209E-4932"},
    {-std::numeric_limits<Number>::max(), "-1.189731E+4932", "-1.18973149535723E+4932"},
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

TEST_F(NumberTest, WritesTextForms) {
  for (const auto& c : kTextCases) {
    EXPECT_EQ(number_to_text(c.x, 7), c.want7) << static_cast<double>(c.x);
    EXPECT_EQ(number_to_text(c.x, 15), c.want15) << static_cast<double>(c.x);
  }
}

// The door writes a sum of two 16-bit integers with 7 digits and reads it back.
TEST_F(NumberTest, SumsOfIntegersReadBackExactly) {
  for (int sum = -65536; sum <= 65534; ++sum) {
    const Text text = number_to_text(sum, 7);
    ASSERT_EQ(text_to_number(text), sum) << text;
    ASSERT_EQ(text[0], sum < 0 ? '-' : ' ');
  }
}

TEST_F(NumberTest, NonFiniteValuesRaiseError6) {
  for (const Number x : {kInf, -kInf, kNaN}) {
    for (const int digits : {7, 15}) {
      reset_process_frame();
      continue_on_error();
      Text result = "before";
      bool finished = false;
      step([&] {
        result = number_to_text(x, digits);
        finished = true;
      });
      EXPECT_FALSE(finished);
      EXPECT_EQ(process_frame().error_number, 6);
      EXPECT_EQ(result, "before");
    }
  }
}

TEST_F(NumberTest, NonFiniteValueStopsTheProgramInTheDefaultMode) {
  EXPECT_EXIT(number_to_text(kInf, 15), testing::ExitedWithCode(0), "Error 6 at pgm-ctr: [0-9]+");
}

// --- store_int16 ---------------------------------------------------------------------------

struct StoreCase {
  Number x;
  std::int16_t want;  // kUnchanged when the value does not fit
};

constexpr std::int16_t kUnchanged = 1234;

constexpr StoreCase kStoreCases[] = {
    // Halves go to the even neighbour.
    {2.5L, 2},
    {3.5L, 4},
    {-2.5L, -2},
    {-3.5L, -4},
    {0.5L, 0},
    {-0.5L, 0},
    {1.5L, 2},
    {-1.5L, -2},
    {45.5L, 46},
    {44.5L, 44},
    {32766.5L, 32766},
    {-32767.5L, -32768},
    // Just off a half goes to the nearer neighbour.
    {0.5L - 0x1p-65L, 0},
    {2.5L + 0x1p-62L, 3},
    {2.5L - 0x1p-62L, 2},
    {-2.5L - 0x1p-62L, -3},
    {0.7L, 1},
    {-0.3L, 0},
    {7, 7},
    {-0.0L, 0},
    // The limits after rounding.
    {32767, 32767},
    {32767.4L, 32767},
    {32767.5L, kUnchanged},
    {32768, kUnchanged},
    {-32768, -32768},
    {-32768.5L, -32768},
    {-32768.6L, kUnchanged},
    {-32769, kUnchanged},
    {65543, kUnchanged},  // not wrapped around to 7
    {-65536, kUnchanged},
    {4294967296.5L, kUnchanged},
    {1e30L, kUnchanged},
    {-1e4000L, kUnchanged},
    {kInf, kUnchanged},
    {-kInf, kUnchanged},
    {kNaN, kUnchanged},
};

// The result does not depend on the rounding mode that happens to be in force.
TEST_F(NumberTest, StoresRoundedIntegersOrLeavesError6Pending) {
  for (const int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    for (const auto& c : kStoreCases) {
      reset_process_frame();
      ASSERT_EQ(std::fesetround(mode), 0);
      std::int16_t v = kUnchanged;
      store_int16(v, c.x);
      std::fesetround(FE_TONEAREST);
      EXPECT_EQ(v, c.want) << "x " << static_cast<double>(c.x) << ", mode " << mode;
      EXPECT_EQ(process_frame().pending_numeric_error, c.want == kUnchanged ? 6 : 0)
          << "x " << static_cast<double>(c.x) << ", mode " << mode;
    }
  }
}

// A failed store raises nothing; the pending number is what the next run-time error reports.
TEST_F(NumberTest, FailedStoreNumbersTheNextRunTimeError) {
  continue_on_error();
  std::int16_t v = 5;
  bool finished = false;
  step([&] {
    store_int16(v, 40000);
    finished = true;
  });
  EXPECT_TRUE(finished);
  EXPECT_EQ(v, 5);
  step([&] { runtime_error(53, Site::current()); });
  EXPECT_EQ(process_frame().error_number, 6);
  EXPECT_EQ(process_frame().pending_numeric_error, 0);
}

}  // namespace
}  // namespace ploven
