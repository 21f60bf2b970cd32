// The numbers that the sysop has taken out of the register: the rebuild does not put them back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

namespace ploven {

// Beside the register: ploven remove appends each number it removes, one per line as the register
// holds it, while it holds the register's lock. Deleting a line lets the rebuild take the number
// from the call log again.
inline constexpr std::string_view removal_list_name = "PLOVEN.DEL";

class RemovalList {
 public:
  // The list `name` (which must outlive it), read on input channel `channel`.
  RemovalList(std::int16_t channel, std::string_view name) : channel_(channel), name_(name) {}

  // Reads the list anew; a missing list holds no number. The rebuild reads it under the
  // register's lock before each append, where the remove writes it.
  void read();

  bool empty() const { return numbers_.empty(); }
  bool holds(std::string_view key) const {
    return !numbers_.empty() && numbers_.contains(std::string(key));
  }

 private:
  std::int16_t channel_;
  std::string_view name_;
  std::unordered_set<std::string> numbers_;
};

}  // namespace ploven
