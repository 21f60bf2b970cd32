// Tests of the number layer: reading numbers from text, their text forms, and 16-bit stores.
#include "support/values/number.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/run/process_frame.h"
#include "support/run/runtime.h"
#include "tests/extended_bits.h"
#include "tests/number_cases.h"

namespace ploven {
namespace {

using namespace std::literals;

constexpr Number kInf = n80(0x7FFF, 0x8000'0000'0000'0000);
constexpr Number kNaN = n80(0x7FFF, 0xC000'0000'0000'0000);
using number_cases::kHuge;

// Bit for bit, so that the sign of a zero counts too.
testing::AssertionResult same_number(Number got, Number want) {
  if (same_bits(got.bits, want.bits)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << bits_text(got.bits) << ", not " << bits_text(want.bits);
}

class NumberTest : public testing::Test {
 protected:
  void SetUp() override { reset_process_frame(); }
  void TearDown() override {
    std::fesetround(FE_TONEAREST);
    reset_process_frame();
  }
};

// --- text_to_number, decimal forms ---------------------------------------------------------

using number_cases::kDecimalCases;
using number_cases::kTextCases;
using number_cases::ReadCase;

// Reading a text never leaves an error pending, not even where its scaling underflows.
TEST_F(NumberTest, ReadsDecimalNumbers) {
  for (const auto& c : kDecimalCases) {
    EXPECT_TRUE(same_number(text_to_number(c.text), c.want)) << '"' << c.text << '"';
    EXPECT_EQ(process_frame().pending_numeric_error, 0) << '"' << c.text << '"';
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
      // .01, not 1e4: the exponent counts only up to 9999.
      {"." + zeros + "1e10005", n80(0x3FF8, 0xA3D7'0A3D'70A3'D70A)},
      {"1" + zeros + "e-10005", 10},  // not 1e-5
      {zeros + "5", 5},
      {zeros + "." + std::string(9997, '0') + "25e9999", 25},
      {"7" + std::string(100000, '9') + "e-99999", kHuge},  // -9999 cannot undo the digits
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(same_number(text_to_number(c.text), c.want)) << c.text.substr(0, 40) << "...";
  }
}

// At the small end the value is formed, however inexactly (a subnormal, in two divisions),
// instead of being 0 or garbage.
TEST_F(NumberTest, SmallestDecimalExponentGivesATinyValue) {
  EXPECT_TRUE(same_number(text_to_number("1e-4933"), n80(0x0000, 0x03CE'A0C7'4B75'2265)));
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
    {"&H80000000", -2147483648},
    {"&H80000000%", -2147483648},
    {"&H80000000&", -2147483648},
    {"&H80000000&&", 2147483648},
    {"&H80000000?", 2147483648},
    {"&H080000000", 2147483648},
    {"&HFFFFFFFF", -1},
    {"&HFFFFFFFF&", -1},
    {"&HFFFFFFFF&&", 4294967295},
    {"&H100000000", 4294967296},
    // 64 bits in two's complement; ? makes 2^63 and up 0; more than 64 bits is 0.
    {"&H7FFFFFFFFFFFFFFF", INT64_MAX},
    {"&H8000000000000000", INT64_MIN},
    {"&H8000000000000000&&", INT64_MIN},
    {"&H8000000000000000?", 0},
    {"&H7FFFFFFFFFFFFFFF??", INT64_MAX},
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
    EXPECT_TRUE(same_number(text_to_number(c.text), c.want)) << '"' << c.text << '"';
  }
}

// --- number_to_text ------------------------------------------------------------------------

TEST_F(NumberTest, WritesTextForms) {
  for (const auto& c : kTextCases) {
    EXPECT_EQ(number_to_text(c.x, 7), c.want7) << bits_text(c.x.bits);
    EXPECT_EQ(number_to_text(c.x, 15), c.want15) << bits_text(c.x.bits);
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
    {n80(0x4000, 0xA000'0000'0000'0000), 2},       // 2.5
    {n80(0x4000, 0xE000'0000'0000'0000), 4},       // 3.5
    {n80(0xC000, 0xA000'0000'0000'0000), -2},      // -2.5
    {n80(0xC000, 0xE000'0000'0000'0000), -4},      // -3.5
    {n80(0x3FFE, 0x8000'0000'0000'0000), 0},       // 0.5
    {n80(0xBFFE, 0x8000'0000'0000'0000), 0},       // -0.5
    {n80(0x3FFF, 0xC000'0000'0000'0000), 2},       // 1.5
    {n80(0xBFFF, 0xC000'0000'0000'0000), -2},      // -1.5
    {n80(0x4004, 0xB600'0000'0000'0000), 46},      // 45.5
    {n80(0x4004, 0xB200'0000'0000'0000), 44},      // 44.5
    {n80(0x400D, 0xFFFD'0000'0000'0000), 32766},   // 32766.5
    {n80(0xC00D, 0xFFFF'0000'0000'0000), -32768},  // -32767.5
    // Just off a half goes to the nearer neighbour.
    {n80(0x3FFD, 0xFFFF'FFFF'FFFF'FFFF), 0},   // 0.5 - 2^-65
    {n80(0x4000, 0xA000'0000'0000'0001), 3},   // 2.5 + 2^-62
    {n80(0x4000, 0x9FFF'FFFF'FFFF'FFFF), 2},   // 2.5 - 2^-62
    {n80(0xC000, 0xA000'0000'0000'0001), -3},  // -2.5 - 2^-62
    {n80(0x3FFE, 0xB333'3333'3333'3333), 1},   // 0.7
    {n80(0xBFFD, 0x9999'9999'9999'999A), 0},   // -0.3
    {7, 7},
    {n80(0x8000, 0x0000'0000'0000'0000), 0},  // -0.0
    // The limits after rounding.
    {32767, 32767},
    {n80(0x400D, 0xFFFE'CCCC'CCCC'CCCD), 32767},       // 32767.4
    {n80(0x400D, 0xFFFF'0000'0000'0000), kUnchanged},  // 32767.5
    {32768, kUnchanged},
    {-32768, -32768},
    {n80(0xC00E, 0x8000'8000'0000'0000), -32768},      // -32768.5
    {n80(0xC00E, 0x8000'9999'9999'999A), kUnchanged},  // -32768.6
    {-32769, kUnchanged},
    {65543, kUnchanged},  // not wrapped around to 7
    {-65536, kUnchanged},
    {n80(0x401F, 0x8000'0000'4000'0000), kUnchanged},  // 4294967296.5
    {n80(0x4062, 0xC9F2'C9CD'0467'4EDF), kUnchanged},  // 1e30
    {n80(0xF3E6, 0xD1BA'8323'FE55'8C61), kUnchanged},  // -1e4000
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
      EXPECT_EQ(v, c.want) << "x " << bits_text(c.x.bits) << ", mode " << mode;
      EXPECT_EQ(process_frame().pending_numeric_error, c.want == kUnchanged ? 6 : 0)
          << "x " << bits_text(c.x.bits) << ", mode " << mode;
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
