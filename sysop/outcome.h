// What a helper of the sysop's tool that can fail gives back: its value, or the problem that
// stopped it, a whole message that names what it concerns.
#pragma once

#include <optional>
#include <string>

namespace ploven::sysop {

template <typename Value>
struct Outcome {
  Value value{};
  std::optional<std::string> problem;  // none: done, and `value` holds what it gives
};

}  // namespace ploven::sysop
