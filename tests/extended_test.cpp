// The extended arithmetic case by case, every value written out as its bits: rounding at each
// boundary (ties to even, the sticky bit), subnormals, pseudo-denormals and unnormals, infinities,
// the choice among not-a-number operands, and overflow and underflow of each operation, with the
// conditions each raises. The results are those of an x87; these tables need none, so they run
// on every host.
#include "support/values/extended.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>

#include "tests/extended_bits.h"

namespace ploven {
namespace {

struct BinaryCase {
  Extended a, b;
  Extended want;
  unsigned flags;
};

using Operation = ExtendedResult (*)(Extended, Extended);

void check_binary(const char* name, Operation operation, std::span<const BinaryCase> cases) {
  for (const BinaryCase& c : cases) {
    const ExtendedResult got = operation(c.a, c.b);
    EXPECT_TRUE(same_bits(got.value, c.want))
        << name << " " << bits_text(c.a) << " " << bits_text(c.b) << ": " << bits_text(got.value)
        << ", not " << bits_text(c.want);
    EXPECT_EQ(got.flags, c.flags) << name << " " << bits_text(c.a) << " " << bits_text(c.b);
  }
}

constexpr BinaryCase kSums[] = {
    // 1 + 1, exact
    {x80(0x3FFF, 0x8000'0000'0000'0000), x80(0x3FFF, 0x8000'0000'0000'0000),
     x80(0x4000, 0x8000'0000'0000'0000), 0},
    // 1 + 2^-64, half a unit: a tie, to even (down)
    {x80(0x3FFF, 0x8000'0000'0000'0000), x80(0x3FBF, 0x8000'0000'0000'0000),
     x80(0x3FFF, 0x8000'0000'0000'0000), flag_inexact},
    // (1 + 2^-63) + 2^-64: a tie above an odd significand, to even (up)
    {x80(0x3FFF, 0x8000'0000'0000'0001), x80(0x3FBF, 0x8000'0000'0000'0000),
     x80(0x3FFF, 0x8000'0000'0000'0002), flag_inexact},
    // 1 + (2^-64 + 2^-127): over the tie by the sticky bit alone, up
    {x80(0x3FFF, 0x8000'0000'0000'0000), x80(0x3FBF, 0x8000'0000'0000'0001),
     x80(0x3FFF, 0x8000'0000'0000'0001), flag_inexact},
    // 1 + 2^-200: only the sticky bit, down and inexact
    {x80(0x3FFF, 0x8000'0000'0000'0000), x80(0x3F37, 0x8000'0000'0000'0000),
     x80(0x3FFF, 0x8000'0000'0000'0000), flag_inexact},
    // pi + -pi is +0
    {x80(0x4000, 0xC90F'DAA2'2168'C235), x80(0xC000, 0xC90F'DAA2'2168'C235),
     x80(0x0000, 0x0000'0000'0000'0000), 0},
    // -0 + -0 is -0
    {x80(0x8000, 0x0000'0000'0000'0000), x80(0x8000, 0x0000'0000'0000'0000),
     x80(0x8000, 0x0000'0000'0000'0000), 0},
    // -0 + +0 is +0
    {x80(0x8000, 0x0000'0000'0000'0000), x80(0x0000, 0x0000'0000'0000'0000),
     x80(0x0000, 0x0000'0000'0000'0000), 0},
    // max + max overflows
    {x80(0x7FFE, 0xFFFF'FFFF'FFFF'FFFF), x80(0x7FFE, 0xFFFF'FFFF'FFFF'FFFF),
     x80(0x7FFF, 0x8000'0000'0000'0000), flag_overflow | flag_inexact},
    // max + half its unit: a tie, to even, up to overflow
    {x80(0x7FFE, 0xFFFF'FFFF'FFFF'FFFF), x80(0x7FBE, 0x8000'0000'0000'0000),
     x80(0x7FFF, 0x8000'0000'0000'0000), flag_overflow | flag_inexact},
    // inf + -inf is invalid
    {x80(0x7FFF, 0x8000'0000'0000'0000), x80(0xFFFF, 0x8000'0000'0000'0000),
     x80(0xFFFF, 0xC000'0000'0000'0000), flag_invalid},
    // inf + 1
    {x80(0x7FFF, 0x8000'0000'0000'0000), x80(0x3FFF, 0x8000'0000'0000'0000),
     x80(0x7FFF, 0x8000'0000'0000'0000), 0},
    // of two quiet not-a-number values the larger significand, whatever its sign
    {x80(0x7FFF, 0xC000'0000'0000'0001), x80(0xFFFF, 0xC000'0000'0000'0002),
     x80(0xFFFF, 0xC000'0000'0000'0002), 0},
    // of equal significands the positive one
    {x80(0xFFFF, 0xC000'0000'0000'0001), x80(0x7FFF, 0xC000'0000'0000'0001),
     x80(0x7FFF, 0xC000'0000'0000'0001), 0},
    // a signalling not-a-number comes out quiet, invalid
    {x80(0x7FFF, 0x8000'0000'0000'0005), x80(0x3FFF, 0x8000'0000'0000'0000),
     x80(0x7FFF, 0xC000'0000'0000'0005), flag_invalid},
    // the larger significand also against a signalling one, invalid
    {x80(0x7FFF, 0x8000'0000'0000'0005), x80(0x7FFF, 0xC000'0000'0000'0001),
     x80(0x7FFF, 0xC000'0000'0000'0001), flag_invalid},
    // an unnormal (integer bit clear) is invalid: the indefinite
    {x80(0x3FFF, 0x4000'0000'0000'0000), x80(0x3FFF, 0x8000'0000'0000'0000),
     x80(0xFFFF, 0xC000'0000'0000'0000), flag_invalid},
    // a pseudo-infinity is invalid
    {x80(0x7FFF, 0x0000'0000'0000'0000), x80(0x3FFF, 0x8000'0000'0000'0000),
     x80(0xFFFF, 0xC000'0000'0000'0000), flag_invalid},
    // a pseudo-denormal is worth 2^-16382: twice it is 2^-16381
    {x80(0x0000, 0x8000'0000'0000'0000), x80(0x0000, 0x8000'0000'0000'0000),
     x80(0x0002, 0x8000'0000'0000'0000), 0},
    // a zero added to a pseudo-denormal gives it in its normal form, either way round
    {x80(0x0000, 0x8000'0000'0000'0000), x80(0x0000, 0x0000'0000'0000'0000),
     x80(0x0001, 0x8000'0000'0000'0000), 0},
    {x80(0x8000, 0x0000'0000'0000'0000), x80(0x8000, 0x8000'0000'0000'0001),
     x80(0x8001, 0x8000'0000'0000'0001), 0},
    // subnormals add exactly, no underflow
    {x80(0x0000, 0x0000'0000'0000'0001), x80(0x0000, 0x0000'0000'0000'0001),
     x80(0x0000, 0x0000'0000'0000'0002), 0},
    // the largest subnormal + the smallest carries into the normal range
    {x80(0x0000, 0x7FFF'FFFF'FFFF'FFFF), x80(0x0000, 0x0000'0000'0000'0001),
     x80(0x0001, 0x8000'0000'0000'0000), 0},
    // -x + x is +0 for a subnormal too
    {x80(0x8000, 0x0000'0000'0000'0123), x80(0x0000, 0x0000'0000'0000'0123),
     x80(0x0000, 0x0000'0000'0000'0000), 0},
};

constexpr BinaryCase kDifferences[] = {
    // 0 - a pseudo-denormal is its negative in normal form
    {x80(0x0000, 0x0000'0000'0000'0000), x80(0x0000, 0x8000'0000'0000'0000),
     x80(0x8001, 0x8000'0000'0000'0000), 0},
    // 5 - 3, exact
    {x80(0x4001, 0xA000'0000'0000'0000), x80(0x4000, 0xC000'0000'0000'0000),
     x80(0x4000, 0x8000'0000'0000'0000), 0},
    // 1 - 2^-64 is exact: below 1 the unit halves
    {x80(0x3FFF, 0x8000'0000'0000'0000), x80(0x3FBF, 0x8000'0000'0000'0000),
     x80(0x3FFE, 0xFFFF'FFFF'FFFF'FFFF), 0},
    // 1 - (2^-65 + 2^-128): past the tie below 1, to 1 - 2^-64
    {x80(0x3FFF, 0x8000'0000'0000'0000), x80(0x3FBE, 0x8000'0000'0000'0001),
     x80(0x3FFE, 0xFFFF'FFFF'FFFF'FFFF), flag_inexact},
    // 1 - 2^-65: a tie, to even (1)
    {x80(0x3FFF, 0x8000'0000'0000'0000), x80(0x3FBE, 0x8000'0000'0000'0000),
     x80(0x3FFF, 0x8000'0000'0000'0000), flag_inexact},
    // 1 - 2^-200: 1, inexact
    {x80(0x3FFF, 0x8000'0000'0000'0000), x80(0x3F37, 0x8000'0000'0000'0000),
     x80(0x3FFF, 0x8000'0000'0000'0000), flag_inexact},
    // pi - pi is +0
    {x80(0x4000, 0xC90F'DAA2'2168'C235), x80(0x4000, 0xC90F'DAA2'2168'C235),
     x80(0x0000, 0x0000'0000'0000'0000), 0},
    // -0 - +0 is -0
    {x80(0x8000, 0x0000'0000'0000'0000), x80(0x0000, 0x0000'0000'0000'0000),
     x80(0x8000, 0x0000'0000'0000'0000), 0},
    // +0 - +0 is +0
    {x80(0x0000, 0x0000'0000'0000'0000), x80(0x0000, 0x0000'0000'0000'0000),
     x80(0x0000, 0x0000'0000'0000'0000), 0},
    // inf - inf is invalid
    {x80(0x7FFF, 0x8000'0000'0000'0000), x80(0x7FFF, 0x8000'0000'0000'0000),
     x80(0xFFFF, 0xC000'0000'0000'0000), flag_invalid},
    // -max - max overflows to -inf
    {x80(0xFFFE, 0xFFFF'FFFF'FFFF'FFFF), x80(0x7FFE, 0xFFFF'FFFF'FFFF'FFFF),
     x80(0xFFFF, 0x8000'0000'0000'0000), flag_overflow | flag_inexact},
    // the smallest normal - the smallest subnormal is the largest subnormal, exact
    {x80(0x0001, 0x8000'0000'0000'0000), x80(0x0000, 0x0000'0000'0000'0001),
     x80(0x0000, 0x7FFF'FFFF'FFFF'FFFF), 0},
    // a signalling not-a-number as the second operand
    {x80(0x3FFF, 0x8000'0000'0000'0000), x80(0x7FFF, 0x8000'0000'0000'0005),
     x80(0x7FFF, 0xC000'0000'0000'0005), flag_invalid},
};

constexpr BinaryCase kProducts[] = {
    // 3 * 5, exact
    {x80(0x4000, 0xC000'0000'0000'0000), x80(0x4001, 0xA000'0000'0000'0000),
     x80(0x4002, 0xF000'0000'0000'0000), 0},
    // (1 + 2^-32)^2 = 1 + 2^-31 + 2^-64: a tie, to even (down)
    {x80(0x3FFF, 0x8000'0000'8000'0000), x80(0x3FFF, 0x8000'0000'8000'0000),
     x80(0x3FFF, 0x8000'0001'0000'0000), flag_inexact},
    // (1 + 2^-63)^2 = 1 + 2^-62 + 2^-126: below the tie, down
    {x80(0x3FFF, 0x8000'0000'0000'0001), x80(0x3FFF, 0x8000'0000'0000'0001),
     x80(0x3FFF, 0x8000'0000'0000'0002), flag_inexact},
    // (1 + 2^-32)(1 + 2^-32 + 2^-63): just over the tie, up
    {x80(0x3FFF, 0x8000'0000'8000'0000), x80(0x3FFF, 0x8000'0000'8000'0001),
     x80(0x3FFF, 0x8000'0001'0000'0002), flag_inexact},
    // max * 2 overflows
    {x80(0x7FFE, 0xFFFF'FFFF'FFFF'FFFF), x80(0x4000, 0x8000'0000'0000'0000),
     x80(0x7FFF, 0x8000'0000'0000'0000), flag_overflow | flag_inexact},
    // 2^8193 * 2^8193 overflows far beyond the range
    {x80(0x6000, 0x8000'0000'0000'0000), x80(0x6000, 0x8000'0000'0000'0000),
     x80(0x7FFF, 0x8000'0000'0000'0000), flag_overflow | flag_inexact},
    // 2^-8192 * 2^-8192 is an exact subnormal: no underflow
    {x80(0x1FFF, 0x8000'0000'0000'0000), x80(0x1FFF, 0x8000'0000'0000'0000),
     x80(0x0000, 0x2000'0000'0000'0000), 0},
    // the smallest normal * 1/2 is an exact subnormal: no underflow
    {x80(0x0001, 0x8000'0000'0000'0000), x80(0x3FFE, 0x8000'0000'0000'0000),
     x80(0x0000, 0x4000'0000'0000'0000), 0},
    // the smallest normal * (1/2 + 2^-64): a tie at the subnormal precision, to even, underflow
    {x80(0x0001, 0x8000'0000'0000'0000), x80(0x3FFE, 0x8000'0000'0000'0001),
     x80(0x0000, 0x4000'0000'0000'0000), flag_underflow | flag_inexact},
    // the largest subnormal * (1 + 2^-63) rounds up to the smallest normal: not tiny after
    // rounding, no underflow
    {x80(0x0000, 0x7FFF'FFFF'FFFF'FFFF), x80(0x3FFF, 0x8000'0000'0000'0001),
     x80(0x0001, 0x8000'0000'0000'0000), flag_inexact},
    // the smallest subnormal * 1/2: a tie, to even (0), underflow
    {x80(0x0000, 0x0000'0000'0000'0001), x80(0x3FFE, 0x8000'0000'0000'0000),
     x80(0x0000, 0x0000'0000'0000'0000), flag_underflow | flag_inexact},
    // the smallest subnormal * 3/4 rounds up to it, underflow
    {x80(0x0000, 0x0000'0000'0000'0001), x80(0x3FFE, 0xC000'0000'0000'0000),
     x80(0x0000, 0x0000'0000'0000'0001), flag_underflow | flag_inexact},
    // 2^-12287 * 2^-12287 underflows to 0
    {x80(0x1000, 0x8000'0000'0000'0000), x80(0x1000, 0x8000'0000'0000'0000),
     x80(0x0000, 0x0000'0000'0000'0000), flag_underflow | flag_inexact},
    // 0 * inf is invalid
    {x80(0x0000, 0x0000'0000'0000'0000), x80(0x7FFF, 0x8000'0000'0000'0000),
     x80(0xFFFF, 0xC000'0000'0000'0000), flag_invalid},
    // -0 * 5 is -0
    {x80(0x8000, 0x0000'0000'0000'0000), x80(0x4001, 0xA000'0000'0000'0000),
     x80(0x8000, 0x0000'0000'0000'0000), 0},
    // -inf * -3 is inf
    {x80(0xFFFF, 0x8000'0000'0000'0000), x80(0xC000, 0xC000'0000'0000'0000),
     x80(0x7FFF, 0x8000'0000'0000'0000), 0},
    // a pseudo-denormal * 1 comes out as the smallest normal
    {x80(0x0000, 0x8000'0000'0000'0000), x80(0x3FFF, 0x8000'0000'0000'0000),
     x80(0x0001, 0x8000'0000'0000'0000), 0},
    // a subnormal * 2^63 is normal, exact
    {x80(0x0000, 0x0000'0000'0000'0003), x80(0x403E, 0x8000'0000'0000'0000),
     x80(0x0002, 0xC000'0000'0000'0000), 0},
    // an unnormal * 0 is invalid
    {x80(0x3FFF, 0x4000'0000'0000'0000), x80(0x0000, 0x0000'0000'0000'0000),
     x80(0xFFFF, 0xC000'0000'0000'0000), flag_invalid},
    // a quiet not-a-number * 0 is itself, no flag
    {x80(0x7FFF, 0xC000'0000'0000'0001), x80(0x0000, 0x0000'0000'0000'0000),
     x80(0x7FFF, 0xC000'0000'0000'0001), 0},
};

constexpr BinaryCase kQuotients[] = {
    // 1/3, inexact
    {x80(0x3FFF, 0x8000'0000'0000'0000), x80(0x4000, 0xC000'0000'0000'0000),
     x80(0x3FFD, 0xAAAA'AAAA'AAAA'AAAB), flag_inexact},
    // 10/4, exact
    {x80(0x4002, 0xA000'0000'0000'0000), x80(0x4001, 0x8000'0000'0000'0000),
     x80(0x4000, 0xA000'0000'0000'0000), 0},
    // 1/(1 + 2^-63)
    {x80(0x3FFF, 0x8000'0000'0000'0000), x80(0x3FFF, 0x8000'0000'0000'0001),
     x80(0x3FFE, 0xFFFF'FFFF'FFFF'FFFE), flag_inexact},
    // 1/0 is inf, division by zero
    {x80(0x3FFF, 0x8000'0000'0000'0000), x80(0x0000, 0x0000'0000'0000'0000),
     x80(0x7FFF, 0x8000'0000'0000'0000), flag_divide_by_zero},
    // -1/0 is -inf
    {x80(0xBFFF, 0x8000'0000'0000'0000), x80(0x0000, 0x0000'0000'0000'0000),
     x80(0xFFFF, 0x8000'0000'0000'0000), flag_divide_by_zero},
    // 1/-0 is -inf
    {x80(0x3FFF, 0x8000'0000'0000'0000), x80(0x8000, 0x0000'0000'0000'0000),
     x80(0xFFFF, 0x8000'0000'0000'0000), flag_divide_by_zero},
    // 0/0 is invalid
    {x80(0x0000, 0x0000'0000'0000'0000), x80(0x0000, 0x0000'0000'0000'0000),
     x80(0xFFFF, 0xC000'0000'0000'0000), flag_invalid},
    // inf/inf is invalid
    {x80(0x7FFF, 0x8000'0000'0000'0000), x80(0xFFFF, 0x8000'0000'0000'0000),
     x80(0xFFFF, 0xC000'0000'0000'0000), flag_invalid},
    // 1/inf is 0
    {x80(0x3FFF, 0x8000'0000'0000'0000), x80(0x7FFF, 0x8000'0000'0000'0000),
     x80(0x0000, 0x0000'0000'0000'0000), 0},
    // -1/inf is -0
    {x80(0xBFFF, 0x8000'0000'0000'0000), x80(0x7FFF, 0x8000'0000'0000'0000),
     x80(0x8000, 0x0000'0000'0000'0000), 0},
    // inf/0 is inf, no flag
    {x80(0x7FFF, 0x8000'0000'0000'0000), x80(0x0000, 0x0000'0000'0000'0000),
     x80(0x7FFF, 0x8000'0000'0000'0000), 0},
    // max / (1/2) overflows
    {x80(0x7FFE, 0xFFFF'FFFF'FFFF'FFFF), x80(0x3FFE, 0x8000'0000'0000'0000),
     x80(0x7FFF, 0x8000'0000'0000'0000), flag_overflow | flag_inexact},
    // the smallest normal / 3: underflow
    {x80(0x0001, 0x8000'0000'0000'0000), x80(0x4000, 0xC000'0000'0000'0000),
     x80(0x0000, 0x2AAA'AAAA'AAAA'AAAB), flag_underflow | flag_inexact},
    // the smallest normal / 2 is an exact subnormal
    {x80(0x0001, 0x8000'0000'0000'0000), x80(0x4000, 0x8000'0000'0000'0000),
     x80(0x0000, 0x4000'0000'0000'0000), 0},
    // the largest subnormal / (1 - 2^-64) stays the largest subnormal: underflow
    {x80(0x0000, 0x7FFF'FFFF'FFFF'FFFF), x80(0x3FFE, 0xFFFF'FFFF'FFFF'FFFF),
     x80(0x0000, 0x7FFF'FFFF'FFFF'FFFF), flag_underflow | flag_inexact},
    // the smallest subnormal / 2: a tie, to even (0), underflow
    {x80(0x0000, 0x0000'0000'0000'0001), x80(0x4000, 0x8000'0000'0000'0000),
     x80(0x0000, 0x0000'0000'0000'0000), flag_underflow | flag_inexact},
    // 1 / the smallest subnormal overflows
    {x80(0x3FFF, 0x8000'0000'0000'0000), x80(0x0000, 0x0000'0000'0000'0001),
     x80(0x7FFF, 0x8000'0000'0000'0000), flag_overflow | flag_inexact},
    // a quiet not-a-number / 0 is itself, no flag
    {x80(0x7FFF, 0xC000'0000'0000'0001), x80(0x0000, 0x0000'0000'0000'0000),
     x80(0x7FFF, 0xC000'0000'0000'0001), 0},
    // a signalling not-a-number / 1 is invalid
    {x80(0x7FFF, 0x8000'0000'0000'0005), x80(0x3FFF, 0x8000'0000'0000'0000),
     x80(0x7FFF, 0xC000'0000'0000'0005), flag_invalid},
    // 0 / an unnormal is invalid
    {x80(0x0000, 0x0000'0000'0000'0000), x80(0x3FFF, 0x4000'0000'0000'0000),
     x80(0xFFFF, 0xC000'0000'0000'0000), flag_invalid},
    // a pseudo-denormal / 2 is an exact subnormal
    {x80(0x0000, 0x8000'0000'0000'0000), x80(0x4000, 0x8000'0000'0000'0000),
     x80(0x0000, 0x4000'0000'0000'0000), 0},
};

TEST(ExtendedTable, Add) { check_binary("add", add, kSums); }
TEST(ExtendedTable, Subtract) { check_binary("subtract", subtract, kDifferences); }
TEST(ExtendedTable, Multiply) { check_binary("multiply", multiply, kProducts); }
TEST(ExtendedTable, Divide) { check_binary("divide", divide, kQuotients); }

// Each sum the other way round gives the same bits: the choice between two not-a-number
// operands does not depend on their order either.
TEST(ExtendedTable, AddIsSymmetric) {
  for (const BinaryCase& c : kSums) {
    EXPECT_TRUE(same_bits(add(c.b, c.a).value, c.want)) << bits_text(c.a) << " " << bits_text(c.b);
  }
}

struct CompareCase {
  Extended a, b;
  Ordering want;
  unsigned signalling_flags;  // for <, <=, >, >=
  unsigned quiet_flags;       // for ==, !=
};

constexpr CompareCase kComparisons[] = {
    // 1 < 2
    {x80(0x3FFF, 0x8000'0000'0000'0000), x80(0x4000, 0x8000'0000'0000'0000), Ordering::less, 0, 0},
    // 2 > 1
    {x80(0x4000, 0x8000'0000'0000'0000), x80(0x3FFF, 0x8000'0000'0000'0000), Ordering::greater, 0,
     0},
    // -0 equals +0
    {x80(0x8000, 0x0000'0000'0000'0000), x80(0x0000, 0x0000'0000'0000'0000), Ordering::equal, 0, 0},
    // negative below positive
    {x80(0xBFFF, 0x8000'0000'0000'0000), x80(0x3FFF, 0x8000'0000'0000'0000), Ordering::less, 0, 0},
    // two negatives by magnitude
    {x80(0xC000, 0x8000'0000'0000'0000), x80(0xBFFF, 0x8000'0000'0000'0000), Ordering::less, 0, 0},
    // a subnormal above 0
    {x80(0x0000, 0x0000'0000'0000'0001), x80(0x0000, 0x0000'0000'0000'0000), Ordering::greater, 0,
     0},
    // a pseudo-denormal equals the smallest normal
    {x80(0x0000, 0x8000'0000'0000'0000), x80(0x0001, 0x8000'0000'0000'0000), Ordering::equal, 0, 0},
    // inf above max
    {x80(0x7FFF, 0x8000'0000'0000'0000), x80(0x7FFE, 0xFFFF'FFFF'FFFF'FFFF), Ordering::greater, 0,
     0},
    // -inf equals -inf
    {x80(0xFFFF, 0x8000'0000'0000'0000), x80(0xFFFF, 0x8000'0000'0000'0000), Ordering::equal, 0, 0},
    // a quiet not-a-number is unordered
    {x80(0x7FFF, 0xC000'0000'0000'0001), x80(0x3FFF, 0x8000'0000'0000'0000), Ordering::unordered,
     flag_invalid, 0},
    // a not-a-number is unordered with itself
    {x80(0x7FFF, 0xC000'0000'0000'0001), x80(0x7FFF, 0xC000'0000'0000'0001), Ordering::unordered,
     flag_invalid, 0},
    // a signalling not-a-number
    {x80(0x3FFF, 0x8000'0000'0000'0000), x80(0x7FFF, 0x8000'0000'0000'0005), Ordering::unordered,
     flag_invalid, flag_invalid},
    // an unnormal
    {x80(0x3FFF, 0x4000'0000'0000'0000), x80(0x3FFF, 0x8000'0000'0000'0000), Ordering::unordered,
     flag_invalid, flag_invalid},
};

TEST(ExtendedTable, Compare) {
  for (const CompareCase& c : kComparisons) {
    const Comparison signalling = compare(c.a, c.b, true), quiet = compare(c.a, c.b, false);
    EXPECT_EQ(signalling.order, c.want) << bits_text(c.a) << " " << bits_text(c.b);
    EXPECT_EQ(quiet.order, c.want) << bits_text(c.a) << " " << bits_text(c.b);
    EXPECT_EQ(signalling.flags, c.signalling_flags) << bits_text(c.a) << " " << bits_text(c.b);
    EXPECT_EQ(quiet.flags, c.quiet_flags) << bits_text(c.a) << " " << bits_text(c.b);
  }
}

// round_to_integral, then to_int64 of the same value: outside the 64-bit range the integer
// indefinite (INT64_MIN) with invalid.
struct IntegralCase {
  Extended x;
  Extended rounded;
  unsigned rounded_flags;
  std::int64_t integer;
  unsigned integer_flags;
};

constexpr IntegralCase kIntegrals[] = {
    // 2.5 to even
    {x80(0x4000, 0xA000'0000'0000'0000), x80(0x4000, 0x8000'0000'0000'0000), flag_inexact, 2,
     flag_inexact},
    // 3.5 to even
    {x80(0x4000, 0xE000'0000'0000'0000), x80(0x4001, 0x8000'0000'0000'0000), flag_inexact, 4,
     flag_inexact},
    // -0.5 to -0
    {x80(0xBFFE, 0x8000'0000'0000'0000), x80(0x8000, 0x0000'0000'0000'0000), flag_inexact, 0,
     flag_inexact},
    // just below 1/2
    {x80(0x3FFD, 0xFFFF'FFFF'FFFF'FFFF), x80(0x0000, 0x0000'0000'0000'0000), flag_inexact, 0,
     flag_inexact},
    // just above 1/2
    {x80(0x3FFE, 0x8000'0000'0000'0001), x80(0x3FFF, 0x8000'0000'0000'0000), flag_inexact, 1,
     flag_inexact},
    // a subnormal
    {x80(0x0000, 0x0000'0000'0000'0001), x80(0x0000, 0x0000'0000'0000'0000), flag_inexact, 0,
     flag_inexact},
    // -0
    {x80(0x8000, 0x0000'0000'0000'0000), x80(0x8000, 0x0000'0000'0000'0000), 0, 0, 0},
    // exact
    {x80(0x4005, 0xC800'0000'0000'0000), x80(0x4005, 0xC800'0000'0000'0000), 0, 100, 0},
    // 2^62 + 1/2: the last bit
    {x80(0x403D, 0x8000'0000'0000'0001), x80(0x403D, 0x8000'0000'0000'0000), flag_inexact,
     4611686018427387904, flag_inexact},
    // 2^63 - 1/2 rounds to 2^63, which does not fit
    {x80(0x403D, 0xFFFF'FFFF'FFFF'FFFF), x80(0x403E, 0x8000'0000'0000'0000), flag_inexact,
     INT64_MIN, flag_invalid},
    // 2^63 - 1 fits
    {x80(0x403D, 0xFFFF'FFFF'FFFF'FFFE), x80(0x403D, 0xFFFF'FFFF'FFFF'FFFE), 0, INT64_MAX, 0},
    // 2^63
    {x80(0x403E, 0x8000'0000'0000'0000), x80(0x403E, 0x8000'0000'0000'0000), 0, INT64_MIN,
     flag_invalid},
    // -2^63 fits
    {x80(0xC03E, 0x8000'0000'0000'0000), x80(0xC03E, 0x8000'0000'0000'0000), 0, INT64_MIN, 0},
    // -2^63 - 1
    {x80(0xC03E, 0x8000'0000'0000'0001), x80(0xC03E, 0x8000'0000'0000'0001), 0, INT64_MIN,
     flag_invalid},
    // 1e30
    {x80(0x4062, 0xC9F2'C9CD'0467'4EDF), x80(0x4062, 0xC9F2'C9CD'0467'4EDF), 0, INT64_MIN,
     flag_invalid},
    // inf
    {x80(0x7FFF, 0x8000'0000'0000'0000), x80(0x7FFF, 0x8000'0000'0000'0000), 0, INT64_MIN,
     flag_invalid},
    // a quiet not-a-number
    {x80(0x7FFF, 0xC000'0000'0000'0001), x80(0x7FFF, 0xC000'0000'0000'0001), 0, INT64_MIN,
     flag_invalid},
    // a signalling not-a-number
    {x80(0x7FFF, 0x8000'0000'0000'0005), x80(0x7FFF, 0xC000'0000'0000'0005), flag_invalid,
     INT64_MIN, flag_invalid},
    // an unnormal
    {x80(0x3FFF, 0x4000'0000'0000'0000), x80(0xFFFF, 0xC000'0000'0000'0000), flag_invalid,
     INT64_MIN, flag_invalid},
};

TEST(ExtendedTable, RoundToIntegralAndToInt64) {
  for (const IntegralCase& c : kIntegrals) {
    const ExtendedResult rounded = round_to_integral(c.x);
    EXPECT_TRUE(same_bits(rounded.value, c.rounded))
        << bits_text(c.x) << ": " << bits_text(rounded.value) << ", not " << bits_text(c.rounded);
    EXPECT_EQ(rounded.flags, c.rounded_flags) << bits_text(c.x);
    const IntegerResult integer = to_int64(c.x);
    EXPECT_EQ(integer.value, c.integer) << bits_text(c.x);
    EXPECT_EQ(integer.flags, c.integer_flags) << bits_text(c.x);
  }
}

TEST(ExtendedTable, FromIntegers) {
  const struct {
    std::int64_t n;
    Extended want;
  } signed_cases[] = {
      {0, x80(0x0000, 0x0000'0000'0000'0000)},
      {1, x80(0x3FFF, 0x8000'0000'0000'0000)},
      {-1, x80(0xBFFF, 0x8000'0000'0000'0000)},
      {INT64_MAX, x80(0x403D, 0xFFFF'FFFF'FFFF'FFFE)},
      {INT64_MIN, x80(0xC03E, 0x8000'0000'0000'0000)},
      {12345, x80(0x400C, 0xC0E4'0000'0000'0000)},
  };
  for (const auto& c : signed_cases) {
    EXPECT_TRUE(same_bits(extended_from_int64(c.n), c.want)) << c.n;
  }
  const struct {
    std::uint64_t n;
    Extended want;
  } unsigned_cases[] = {
      {0xFFFFFFFFFFFFFFFF, x80(0x403E, 0xFFFF'FFFF'FFFF'FFFF)},
      {0x8000000000000000, x80(0x403E, 0x8000'0000'0000'0000)},
      {0x1, x80(0x3FFF, 0x8000'0000'0000'0000)},
  };
  for (const auto& c : unsigned_cases) {
    EXPECT_TRUE(same_bits(extended_from_uint64(c.n), c.want)) << c.n;
  }
}

TEST(ExtendedTable, Classify) {
  const struct {
    Extended x;
    ExtendedClass want;
  } cases[] = {
      {x80(0x0000, 0), ExtendedClass::zero},
      {x80(0x8000, 0), ExtendedClass::zero},
      {x80(0x0000, 1), ExtendedClass::subnormal},
      {x80(0x8000, 0x7FFF'FFFF'FFFF'FFFF), ExtendedClass::subnormal},
      // A pseudo-denormal: exponent 0 with the integer bit set.
      {x80(0x0000, 0x8000'0000'0000'0000), ExtendedClass::subnormal},
      {x80(0x0001, 0x8000'0000'0000'0000), ExtendedClass::normal},
      {x80(0xFFFE, 0xFFFF'FFFF'FFFF'FFFF), ExtendedClass::normal},
      {x80(0x7FFF, 0x8000'0000'0000'0000), ExtendedClass::infinite},
      {x80(0xFFFF, 0x8000'0000'0000'0000), ExtendedClass::infinite},
      {x80(0x7FFF, 0xC000'0000'0000'0000), ExtendedClass::nan},
      {x80(0x7FFF, 0x8000'0000'0000'0001), ExtendedClass::nan},
      // Unnormals, pseudo-infinities and pseudo-NaN: the integer bit clear above exponent 0.
      {x80(0x3FFF, 0x4000'0000'0000'0000), ExtendedClass::unsupported},
      {x80(0x0001, 0), ExtendedClass::unsupported},
      {x80(0x7FFF, 0), ExtendedClass::unsupported},
      {x80(0x7FFF, 0x4000'0000'0000'0000), ExtendedClass::unsupported},
  };
  for (const auto& c : cases) EXPECT_EQ(classify(c.x), c.want) << bits_text(c.x);
}

}  // namespace
}  // namespace ploven
