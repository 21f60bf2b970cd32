// What the sysop's tool asks of the host on Windows: the clock, and the file-size limit, which
// Windows does not set for a process.
#include <ctime>
#include <limits>

#include "support/host.h"

namespace ploven::host {

std::int64_t seconds_now() { return static_cast<std::int64_t>(std::time(nullptr)); }

std::uint64_t file_size_limit() { return std::numeric_limits<std::uint64_t>::max(); }

}  // namespace ploven::host
