// Unsigned integers of any size: products, powers, shifts, bit access and a short division.
#include "support/values/big_natural.h"

#include <algorithm>
#include <bit>

namespace ploven {

namespace {

// Does arithmetic on little-endian vectors of 32-bit limbs, passing carries and borrows through
// 64-bit intermediates or the bits shifted out. The functions rely on operands without a zero top
// limb and return results in that form, so an empty vector is the single form of zero and the limb
// count alone can order two values. The division at the end combines the shift, comparison,
// subtraction and doubling helpers, while the bit readers let a caller take a 64-bit window and
// learn whether anything lies below it.
void trim(BigNatural& a) {
  while (!a.limbs.empty() && a.limbs.back() == 0) a.limbs.pop_back();
}

bool less(const BigNatural& a, const BigNatural& b) {
  if (a.limbs.size() != b.limbs.size()) return a.limbs.size() < b.limbs.size();
  return std::lexicographical_compare(a.limbs.rbegin(), a.limbs.rend(), b.limbs.rbegin(),
                                      b.limbs.rend());
}

void subtract(BigNatural& a, const BigNatural& b) {  // a >= b
  std::uint64_t borrow = 0;
  for (std::size_t i = 0; i < a.limbs.size(); ++i) {
    // With a borrow this can reach 2^32, so it needs 64 bits; the narrowing below then keeps the
    // difference modulo 2^32.
    const std::uint64_t take = (i < b.limbs.size() ? b.limbs[i] : 0) + borrow;
    borrow = a.limbs[i] < take ? 1 : 0;
    a.limbs[i] = static_cast<std::uint32_t>(a.limbs[i] - take);
  }
  trim(a);
}

void double_in_place(BigNatural& a) {
  std::uint32_t carry = 0;
  for (std::uint32_t& limb : a.limbs) {
    const std::uint32_t out = limb >> 31;
    limb = (limb << 1) | carry;
    carry = out;
  }
  if (carry != 0) a.limbs.push_back(carry);
}

}  // namespace

BigNatural big_natural(std::uint64_t value) {
  BigNatural a{{static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(value >> 32)}};
  trim(a);
  return a;
}

BigNatural product(const BigNatural& a, const BigNatural& b) {
  if (a.limbs.empty() || b.limbs.empty()) return {};
  BigNatural p{std::vector<std::uint32_t>(a.limbs.size() + b.limbs.size())};
  for (std::size_t i = 0; i < a.limbs.size(); ++i) {
    std::uint64_t carry = 0;
    for (std::size_t j = 0; j < b.limbs.size(); ++j) {
      // Cannot overflow: (2^32-1)^2 + 2*(2^32-1) is exactly 2^64-1.
      const std::uint64_t t = std::uint64_t{a.limbs[i]} * b.limbs[j] + p.limbs[i + j] + carry;
      p.limbs[i + j] = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    // Earlier rows stopped one limb short of this one, so it is assigned, not added to.
    p.limbs[i + b.limbs.size()] = static_cast<std::uint32_t>(carry);
  }
  trim(p);
  return p;
}

BigNatural power(std::uint32_t base, unsigned exponent) {
  BigNatural result = big_natural(1);
  BigNatural square = big_natural(base);
  for (; exponent != 0; exponent >>= 1) {
    if ((exponent & 1) != 0) result = product(result, square);
    // The last squaring is skipped, as nothing would use it. For exponent 5 the result takes base,
    // then base^4.
    if (exponent > 1) square = product(square, square);
  }
  return result;
}

BigNatural shifted_left(BigNatural a, std::size_t bits) {
  // Zero must stay empty; the insert below would give it zero limbs.
  if (a.limbs.empty()) return a;
  const std::size_t limbs = bits / 32;
  const unsigned rest = bits % 32;
  // A rest of 0 would shift a 32-bit limb by 32, which is undefined.
  if (rest != 0) {
    std::uint32_t carry = 0;
    for (std::uint32_t& limb : a.limbs) {
      const std::uint32_t out = limb >> (32 - rest);
      limb = (limb << rest) | carry;
      carry = out;
    }
    if (carry != 0) a.limbs.push_back(carry);
  }
  a.limbs.insert(a.limbs.begin(), limbs, 0);
  return a;
}

std::size_t bit_width(const BigNatural& a) {
  if (a.limbs.empty()) return 0;
  return 32 * (a.limbs.size() - 1) + std::bit_width(a.limbs.back());
}

// Positions outside the number read as 0 on either side: the value 5 with low = -3 gives 40.
std::uint64_t bits_from(const BigNatural& a, long low) {
  std::uint64_t bits = 0;
  for (int i = 63; i >= 0; --i) {
    const long at = low + i;
    bool bit = false;
    if (at >= 0 && static_cast<std::size_t>(at / 32) < a.limbs.size()) {
      bit = ((a.limbs[static_cast<std::size_t>(at / 32)] >> (at % 32)) & 1) != 0;
    }
    bits = bits << 1 | (bit ? 1 : 0);
  }
  return bits;
}

bool any_bit_below(const BigNatural& a, long end) {
  if (end <= 0) return false;
  const std::size_t whole = std::min(static_cast<std::size_t>(end / 32), a.limbs.size());
  for (std::size_t i = 0; i < whole; ++i) {
    if (a.limbs[i] != 0) return true;
  }
  if (whole < a.limbs.size() && end % 32 != 0) {
    // For end = 40, limb 0 was checked whole and this masks the low 8 bits of limb 1.
    return (a.limbs[whole] & ((std::uint32_t{1} << (end % 32)) - 1)) != 0;
  }
  return false;
}

// Restoring division against d * 2^62, doubling the remainder instead of halving the divisor.
std::uint64_t small_quotient(BigNatural n, const BigNatural& d, bool& exact) {
  const BigNatural top = shifted_left(d, 62);
  std::uint64_t q = 0;
  for (int i = 62; i >= 0; --i) {
    // Here n < 2 * top, so one subtraction per bit is enough; a quotient of 2^63 or more would
    // break this. For 7 / 2 the bits for i = 1 and 0 are set, giving 3 with a remainder.
    if (!less(n, top)) {
      subtract(n, top);
      q |= std::uint64_t{1} << i;
    }
    if (i > 0) double_in_place(n);
  }
  exact = n.limbs.empty();
  return q;
}

}  // namespace ploven
