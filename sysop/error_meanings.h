// The run-time error numbers of the door in plain words.
#pragma once

#include <cstdint>
#include <string_view>

namespace ploven::sysop {

// What a run-time error number means; a number the library never raises gives "unknown error".
std::string_view error_meaning(std::int16_t number);

}  // namespace ploven::sysop
