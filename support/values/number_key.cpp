// The key of a telephone number.
#include "support/values/number_key.h"

#include <algorithm>

namespace ploven {
namespace {

bool written_between_digits(char c) {
  return c == ' ' || c == '-' || c == '.' || c == '(' || c == ')';
}

}  // namespace

std::string_view number_key_in(std::string_view written, std::string& storage) {
  if (std::none_of(written.begin(), written.end(), written_between_digits)) return written;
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
