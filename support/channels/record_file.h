// Reading fixed-size records.
#pragma once

#include <cstdint>
#include <span>

#include "support/values/raise.h"

namespace ploven {

// Reads record `record_number` (1-based) into `destination`; bytes beyond the end of the file
// read as zero and set the short-read flag that at_end reports.
void read_record(std::int16_t channel, std::int32_t record_number,
                 std::span<std::uint8_t> destination, const Site& site = Site::current());

}  // namespace ploven
