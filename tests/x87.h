// The host's x87 long double beside the library's own extended values, bit for bit, for what
// runs on an x86 host only: the differential test and the fuzz targets compare with the x87 and
// show numbers in messages that way.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "support/values/extended.h"
#include "support/values/number.h"
#include "tests/extended_bits.h"

static_assert(std::numeric_limits<long double>::digits == 64 &&
                  std::numeric_limits<long double>::max_exponent == 16384,
              "these tests compare with the x87 long double of an x86 host");

namespace ploven {

inline Extended extended_of(long double x) {
  unsigned char bytes[sizeof x];
  std::memcpy(bytes, &x, sizeof x);
  Extended e;
  std::memcpy(&e.significand, bytes, 8);
  std::memcpy(&e.sign_exponent, bytes + 8, 2);
  return e;
}

inline long double x87_of(Extended e) {
  unsigned char bytes[sizeof(long double)] = {};
  std::memcpy(bytes, &e.significand, 8);
  std::memcpy(bytes + 8, &e.sign_exponent, 2);
  long double x;
  std::memcpy(&x, bytes, sizeof x);
  return x;
}

inline Number x87(long double x) { return Number(extended_of(x)); }
inline long double x87_of(Number x) { return x87_of(x.bits); }

inline std::string shown(Number x) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.21Lg (%La)", x87_of(x), x87_of(x));
  return buffer;
}

}  // namespace ploven
