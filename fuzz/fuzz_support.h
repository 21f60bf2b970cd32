// Shared pieces of the fuzz targets: how bytes are shown and how a finding is reported.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace ploven::fuzzing {

// The bytes as a C string literal would spell them, cut after `limit` bytes.
inline std::string escaped(std::string_view bytes, std::size_t limit = 300) {
  std::string out = "\"";
  for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  out += bytes.size() > limit ? "\"..." : "\"";
  return out;
}

// A finding: the reason on standard error, then an abort, which libFuzzer saves as a crash.
[[noreturn]] inline void finding(const std::string& what) {
  std::fprintf(stderr, "\n*** FINDING: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace ploven::fuzzing
