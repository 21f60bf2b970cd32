// The scan of an input channel for one line.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/values/raise.h"
#include "support/values/text.h"

namespace ploven {

// Reads every line left on an input channel, as read_line would one after the other, and tells
// whether one of them equals `wanted`; a line too long for a text is passed over. This is the
// scan of a file that is read to its end only to look for one line.
struct LineSearch {
  bool found = false;
  bool any_line = false;
  Text last_line;  // the last line read, when there was one
};
LineSearch search_lines(std::int16_t channel, std::string_view wanted,
                        const Site& site = Site::current());

}  // namespace ploven
