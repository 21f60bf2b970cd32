// Copying a key's few bytes: a telephone number moves as two eight-byte words instead of through
// a call that first looks at its length.
#pragma once

#include <cstring>
#include <string_view>

namespace ploven {

// Copies the key's bytes to `to`, which has room for them.
inline void copy_key_bytes(char* to, std::string_view key) {
  const std::size_t n = key.size();
  if (n >= 8 && n <= 16) {
    // The two words overlap where the key is shorter than sixteen bytes.
    std::memcpy(to, key.data(), 8);
    std::memcpy(to + n - 8, key.data() + n - 8, 8);
  } else {
    std::memcpy(to, key.data(), n);
  }
}

}  // namespace ploven
