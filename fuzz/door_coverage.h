// The size of the edge counters that the sanitized door shares with door_fuzz.
#pragma once

#include <cstddef>

namespace ploven::fuzzing {

// More than the door and the library have edges; more would only cost time per run.
inline constexpr std::size_t door_edge_count = 1 << 14;

}  // namespace ploven::fuzzing
