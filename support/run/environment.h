// What the program reads of its surroundings, as texts: the clock, the environment and the
// command tail.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "support/host/host.h"
#include "support/values/text.h"

namespace ploven {

// MM-DD-YYYY and HH:MM:SS (hundredths of 50 and more round up to the next second), by the
// running program's clock (its run context's).
Text date_text();
Text time_text();
Text date_text_of(const host::LocalTime& now);
Text time_text_of(const host::LocalTime& now);

// The value of the first environment entry that names `name` (before its first blank or "=").
Text env_value(std::string_view name);
Text env_value_in(std::span<const std::string> entries, std::string_view name);

// The program's arguments joined by single blanks (at most 127 bytes), without leading blanks.
Text command_tail();

}  // namespace ploven
