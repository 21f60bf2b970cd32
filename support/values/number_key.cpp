// The key of a telephone number.
#include "support/values/number_key.h"

namespace ploven {

// The bytes of `written` without those between digits, in `storage`.
std::string_view number_key_copied(std::string_view written, std::string& storage) {
  storage.clear();
  for (const char c : written) {
    if (!written_between_digits(c)) storage += c;
  }
  return storage;
}

std::string number_key(std::string_view written) {
  std::string storage;
  return std::string(number_key_in(written, storage));
}

}  // namespace ploven
