// Extended values written out as their bits, so that the tables of the number tests mean the
// same on every host, whatever its long double is: x80(sign and exponent, significand), and
// n80 for the same bits as a Number.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

#include "support/values/extended.h"
#include "support/values/number.h"

namespace ploven {

constexpr Extended x80(std::uint16_t sign_exponent, std::uint64_t significand) {
  return {significand, sign_exponent};
}
constexpr Number n80(std::uint16_t sign_exponent, std::uint64_t significand) {
  return Number(x80(sign_exponent, significand));
}

// "3FFF:8000000000000000", the sign and exponent first, as x80 takes them.
inline std::string bits_text(Extended x) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04X:%016llX", x.sign_exponent,
                static_cast<unsigned long long>(x.significand));
  return buffer;
}

// How GoogleTest shows them.
inline void PrintTo(const Extended& x, std::ostream* out) { *out << bits_text(x); }
inline void PrintTo(Number x, std::ostream* out) { *out << bits_text(x.bits); }

}  // namespace ploven
