// A register line of digits alone, as one 64-bit number: the look-ups of the many telephone
// numbers compare eight bytes in a slot instead of following the slot to the line's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace ploven {

// Longer numbers do not fit the code beside their count.
inline constexpr std::size_t max_coded_digits = 15;

// The count of digits in the top four bits and a digit in each four bits below: different texts
// get different codes ("0123" and "123" among them), and no code is 0. 0 for a text that is no
// number of 1 to 15 digits. The codes stay inside the run, so the order of the digits' places
// in the code may differ between hosts.
// Eight digit bytes, read as one word, with each byte's low half packed to four bits.
inline std::uint64_t packed_digits(std::uint64_t x) {
  constexpr std::uint64_t ones = 0x0101010101010101u;
  x &= 0x0F * ones;
  x = (x | x >> 4) & 0x00FF00FF00FF00FFu;
  x = (x | x >> 8) & 0x0000FFFF0000FFFFu;
  return (x | x >> 16) & 0x00000000FFFFFFFFu;
}

inline std::uint64_t number_code(std::string_view line) {
  const std::size_t length = line.size();
  if (length == 0 || length > max_coded_digits) return 0;
  std::uint64_t code = std::uint64_t{length} << 60;
  std::size_t i = 0;
  if (length >= 8) {
    // The first eight at once: each byte 0x30 to 0x39, then its low half packed to four bits.
    constexpr std::uint64_t ones = 0x0101010101010101u;
    std::uint64_t x;
    std::memcpy(&x, line.data(), 8);
    if ((x & (0xF0 * ones)) != 0x30 * ones || ((x + 0x06 * ones) & (0xF0 * ones)) != 0x30 * ones)
      return 0;
    code |= packed_digits(x);
    i = 8;
  }
  for (; i < length; ++i) {
    const unsigned digit = static_cast<unsigned char>(line[i]) - unsigned{'0'};
    if (digit > 9) return 0;
    code |= std::uint64_t{digit} << (4 * i);
  }
  return code;
}

// number_code of ten bytes that are known to be digits, without looking at them again.
inline std::uint64_t ten_digit_code(const char* digits) {
  std::uint64_t first;
  std::memcpy(&first, digits, 8);
  return std::uint64_t{10} << 60 | packed_digits(first) |
         std::uint64_t{static_cast<unsigned char>(digits[8]) - unsigned{'0'}} << 32 |
         std::uint64_t{static_cast<unsigned char>(digits[9]) - unsigned{'0'}} << 36;
}

}  // namespace ploven
