// The big naturals by their own table: every value written in hexadecimal, worked out apart
// from the library; limbs carry across their 32-bit boundaries and zero has no limb.
#include "support/values/big_natural.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace ploven {
namespace {

// Cuts the digits from the right into groups of eight, one limb each, least significant limb
// first: "123456789ABCDEF0123" gives CDEF0123, 456789AB, 123. Zero limbs at the top are dropped
// afterwards, so "" and "0" both give a value without limbs.
BigNatural from_hex(std::string_view hex) {
  BigNatural a;
  // The step is the same minimum that sets `begin`, so the last, shorter group brings `end` to
  // exactly 0; a plain 8 would wrap the unsigned count.
  for (std::size_t end = hex.size(); end > 0; end -= std::min<std::size_t>(end, 8)) {
    const std::size_t begin = end - std::min<std::size_t>(end, 8);
    // Eight hexadecimal digits at most, so the value fits 32 bits whatever the width of unsigned
    // long.
    a.limbs.push_back(static_cast<std::uint32_t>(
        std::stoul(std::string(hex.substr(begin, end - begin)), nullptr, 16)));
  }
  while (!a.limbs.empty() && a.limbs.back() == 0) a.limbs.pop_back();
  return a;
}

// Also shows a zero limb at the top, which no value may have, as a leading "0".
std::string hex_of(const BigNatural& a) {
  std::string hex;
  for (auto limb = a.limbs.rbegin(); limb != a.limbs.rend(); ++limb) {
    // Eight digits and the closing null.
    char buffer[9];
    // Only the top limb goes unpadded; the lower ones need their leading zeros, or 2^32 (limbs 0,
    // 1) would read "10" instead of "100000000".
    std::snprintf(buffer, sizeof buffer, hex.empty() ? "%X" : "%08X", static_cast<unsigned>(*limb));
    hex += buffer;
  }
  return hex;
}

TEST(BigNaturalTable, FromUint64) {
  EXPECT_TRUE(big_natural(0).limbs.empty());
  EXPECT_EQ(hex_of(big_natural(0xFFFF'FFFF)), "FFFFFFFF");
  EXPECT_EQ(big_natural(0xFFFF'FFFF).limbs.size(), 1u);
  // 2^32 is the first value that needs a second limb.
  EXPECT_EQ(hex_of(big_natural(0x1'0000'0000)), "100000000");
  EXPECT_EQ(hex_of(big_natural(UINT64_MAX)), "FFFFFFFFFFFFFFFF");
}

// The squares of all-ones values drive the carries to their largest: (2^32 - 1)^2 = 2^64 - 2^33 +
// 1, which is FFFFFFFE00000001.
TEST(BigNaturalTable, Product) {
  const struct {
    std::string_view a, b, want;
  } cases[] = {
      {"", "5", ""},
      {"1", "FFFFFFFF", "FFFFFFFF"},
      {"FFFFFFFF", "FFFFFFFF", "FFFFFFFE00000001"},
      {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFE0000000000000001"},
      {"A8B8B452291FE821", "12A4E415E1E1B36FF883D1", "C49A9543825A53675D01018D33EC115CD65F1"},
      {"10000000000000000000000000", "10000000000000001",
       "100000000000000010000000000000000000000000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hex_of(product(from_hex(c.a), from_hex(c.b))), c.want) << c.a << " * " << c.b;
    // The factors swapped, so that with unequal limb counts the longer one stands on either side.
    EXPECT_EQ(hex_of(product(from_hex(c.b), from_hex(c.a))), c.want) << c.b << " * " << c.a;
  }
}

// 5^27 is the last power of five that fits 64 bits and 5^28 the first that does not. An exponent
// of 0 gives 1, and a base of 0 with a positive exponent gives the value without limbs.
TEST(BigNaturalTable, Power) {
  const struct {
    std::uint32_t base;
    unsigned exponent;
    std::string_view want;
  } cases[] = {
      {5, 0, "1"},
      {5, 1, "5"},
      {5, 27, "6765C793FA10079D"},
      {5, 28, "204FCE5E3E2502611"},
      {2, 100, "10000000000000000000000000"},
      {10, 40, "1D6329F1C35CA4BFABB9F5610000000000"},
      {0, 3, ""},
      {1, 1000, "1"},
      {5, 200,
       "14E718D7D7625A2D96851F15802CAC3B68141EE99B444273068EC13DF249391FDDBA60C684D4546089E87DE89B4"
       "3A6BCD3F16938288753CB9B2E1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hex_of(power(c.base, c.exponent)), c.want) << c.base << "^" << c.exponent;
  }
}

// A shift splits into whole limbs and a rest below 32 bits: 95 is two limbs and 31 bits. Rests of
// 0 (shifts 0, 32 and 64) are cases of their own, since shifting a 32-bit limb by 32 to get its
// carry is undefined in C++.
TEST(BigNaturalTable, ShiftedLeft) {
  const struct {
    std::string_view a;
    std::size_t bits;
    std::string_view want;
  } cases[] = {
      {"1", 0, "1"},
      {"1", 31, "80000000"},
      {"1", 32, "100000000"},
      {"1", 33, "200000000"},
      {"FFFFFFFF", 1, "1FFFFFFFE"},
      {"DEADBEEF", 64, "DEADBEEF0000000000000000"},
      {"DEADBEEFCAFEBABE", 95, "6F56DF77E57F5D5F000000000000000000000000"},
      {"", 10, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hex_of(shifted_left(from_hex(c.a), c.bits)), c.want) << c.a << " << " << c.bits;
  }
}

// The 64 bits from `low` up (below bit 0 zeros), and the width of the whole.
TEST(BigNaturalTable, BitsFromAndBitWidth) {
  const struct {
    std::string_view a;
    // Signed, as the window may start below bit 0: from -8, the low 56 bits 6789ABCDEF0123 move up
    // by eight and zeros fill the last two digits.
    long low;
    std::uint64_t want;
    // The highest set bit's position plus one: 2^100 has width 101, so its window from 37 holds
    // just the top bit and the one from 101 is empty.
    std::size_t width;
  } cases[] = {
      {"FFFFFFFFFFFFFFFFF", 0, 0xFFFFFFFFFFFFFFFF, 68},
      {"FFFFFFFFFFFFFFFFF", 4, 0xFFFFFFFFFFFFFFFF, 68},
      {"123456789ABCDEF0123", -8, 0x6789ABCDEF012300, 73},
      {"10000000000000000000000000", 37, 0x8000000000000000, 101},
      {"10000000000000000000000000", 101, 0x0, 101},
      {"80000000", -40, 0x0, 32},
      {"9F4F2726179A224501D762422C946590D91", 50, 0x985E688914075D89, 140},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bits_from(from_hex(c.a), c.low), c.want) << c.a << " from " << c.low;
    EXPECT_EQ(bit_width(from_hex(c.a)), c.width) << c.a;
  }
  // Zero has no top limb to measure, and its width is 0.
  EXPECT_EQ(bit_width(BigNatural{}), 0u);
}

TEST(BigNaturalTable, AnyBitBelow) {
  const struct {
    std::string_view a;
    // Exclusive: 0x100 has only bit 8 set, so 8 gives false and 9 true. An end of 0 or less covers
    // no bits, and one past the top covers the whole value.
    long end;
    bool want;
  } cases[] = {
      {"100", 8, false},
      {"100", 9, true},
      {"100", 0, false},
      {"100", -3, false},
      {"10000000000000000", 64, false},
      {"10000000000000000", 65, true},
      {"10000000000000001", 1, true},
      {"1000000000000000000000000", 200, true},
      {"", 5, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(any_bit_below(from_hex(c.a), c.end), c.want) << c.a << " below " << c.end;
}

// The quotient is rounded down and `exact` tells whether nothing remained: 0x64 / 7 is 14 with 2
// left over. The pair 10^30 and 10^30 + 1 over 10^12 gives the same quotient, 10^18, and differs
// only in `exact`.
TEST(BigNaturalTable, SmallQuotient) {
  const struct {
    std::string_view n, d;
    std::uint64_t want;
    bool exact;
  } cases[] = {
      {"64", "7", 0xE, false},
      {"4000000000000000", "1", 0x4000000000000000, true},
      {"7FFFFFFFFFFFFFFF", "1", 0x7FFFFFFFFFFFFFFF, true},
      {"C9F2C9CD04674EDEA40000000", "E8D4A51000", 0xDE0B6B3A7640000, true},
      {"C9F2C9CD04674EDEA40000001", "E8D4A51000", 0xDE0B6B3A7640000, false},
      {"36DD0770BE4A76C121768E4E6A23DAA06AC1AA634F760016C919F88BAD5",
       "1249AD2594C37CEB0B2784C4CE0BF38ACE408E211A7CAAB24308A82E8F1", 0x3, false},
      {"100000000000000000000000000000000000000000000003039",
       "100000000000000000000000000000000000", 0x1000000000000000, false},
      {"", "3", 0x0, true},
  };
  for (const auto& c : cases) {
    // Starts as the opposite of the expected flag, so a call that leaves it unset fails the check
    // below.
    bool exact = !c.exact;
    EXPECT_EQ(small_quotient(from_hex(c.n), from_hex(c.d), exact), c.want) << c.n << " / " << c.d;
    EXPECT_EQ(exact, c.exact) << c.n << " / " << c.d;
  }
}

}  // namespace
}  // namespace ploven
