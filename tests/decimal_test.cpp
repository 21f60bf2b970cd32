// Powers of ten and decimal digits of extended values, every value written out as its bits:
// the last exact power and the first rounded one, the ends of the range, ties of the digits
// (to even) and carries into a new leading digit, subnormals and a pseudo-denormal.
#include "support/values/decimal.h"

#include <gtest/gtest.h>

#include <string_view>

#include "tests/extended_bits.h"

namespace ploven {
namespace {

TEST(DecimalTable, PowersOfTen) {
  const struct {
    int n;
    Extended want;
  } cases[] = {
      // 10^27 is the last exact power (5^27 < 2^64), 10^28 the first rounded; 10^4932 the
      // largest in the range.
      {0, x80(0x3FFF, 0x8000'0000'0000'0000)},    {1, x80(0x4002, 0xA000'0000'0000'0000)},
      {19, x80(0x403E, 0x8AC7'2304'89E8'0000)},   {27, x80(0x4058, 0xCECB'8F27'F420'0F3A)},
      {28, x80(0x405C, 0x813F'3978'F894'0984)},   {29, x80(0x405F, 0xA18F'07D7'36B9'0BE5)},
      {63, x80(0x40D0, 0x9B93'4C3B'330C'8577)},   {64, x80(0x40D3, 0xC278'1F49'FFCF'A6D5)},
      {100, x80(0x414B, 0x924D'692C'A61B'E758)},  {1000, x80(0x4CF8, 0xF38D'B1F9'DD3D'AC05)},
      {4096, x80(0x7525, 0xC460'5202'8A20'979B)}, {4931, x80(0x7FFB, 0xAC23'C221'16CB'F8A4)},
      {4932, x80(0x7FFE, 0xD72C'B2A9'5C7E'F6CD)},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(same_bits(power_of_ten(c.n), c.want))
        << "10^" << c.n << ": " << bits_text(power_of_ten(c.n)) << ", not " << bits_text(c.want);
  }
}

TEST(DecimalTable, DecimalDigits) {
  const struct {
    Extended x;
    int count;
    std::string_view digits;
    int exponent;
  } cases[] = {
      {x80(0x3FFF, 0x8000'0000'0000'0000), 1, "1", 0},
      {x80(0x3FFF, 0x8000'0000'0000'0000), 18, "100000000000000000", 0},
      // 0.1 in the format is 0.1000000000000000000013...: the 18 digits round it down.
      {x80(0x3FFB, 0xCCCC'CCCC'CCCC'CCCD), 18, "100000000000000000", -1},
      // 2.5, 3.5, 0.125 and 0.375 are ties of the digits kept: to even.
      {x80(0x4000, 0xA000'0000'0000'0000), 1, "2", 0},
      {x80(0x4000, 0xE000'0000'0000'0000), 1, "4", 0},
      {x80(0x3FFC, 0x8000'0000'0000'0000), 2, "12", -1},
      {x80(0x3FFD, 0xC000'0000'0000'0000), 2, "38", -1},
      // 9.5 to one digit: a tie up to even carries into a new leading digit, 1E1.
      {x80(0x4002, 0x9800'0000'0000'0000), 1, "1", 1},
      // The largest value, the smallest normal, the smallest and the largest subnormal.
      {x80(0x7FFE, 0xFFFF'FFFF'FFFF'FFFF), 18, "118973149535723177", 4932},
      {x80(0x0001, 0x8000'0000'0000'0000), 18, "336210314311209351", -4932},
      {x80(0x0000, 0x0000'0000'0000'0001), 18, "364519953188247460", -4951},
      {x80(0x0000, 0x0000'0000'0000'0001), 1, "4", -4951},
      {x80(0x0000, 0x7FFF'FFFF'FFFF'FFFF), 17, "33621031431120935", -4932},
      // A pseudo-denormal is worth the smallest normal.
      {x80(0x0000, 0x8000'0000'0000'0000), 5, "33621", -4932},
      // 2^63 - 1/2, and the magnitude of -pi.
      {x80(0x403D, 0xFFFF'FFFF'FFFF'FFFF), 18, "922337203685477581", 18},
      {x80(0x403D, 0xFFFF'FFFF'FFFF'FFFF), 3, "922", 18},
      {x80(0xC000, 0xC90F'DAA2'2168'C235), 18, "314159265358979324", 0},
  };
  for (const auto& c : cases) {
    const DecimalDigits got = decimal_digits(c.x, c.count);
    EXPECT_EQ(got.digits, c.digits) << bits_text(c.x) << " to " << c.count;
    EXPECT_EQ(got.exponent, c.exponent) << bits_text(c.x) << " to " << c.count;
  }
}

}  // namespace
}  // namespace ploven
