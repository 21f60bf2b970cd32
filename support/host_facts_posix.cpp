// What the sysop's tool asks of the host on POSIX: the clock and the process's file-size limit.
#include <sys/resource.h>
#include <time.h>

#include <limits>

#include "support/host.h"

namespace ploven::host {

std::int64_t seconds_now() { return static_cast<std::int64_t>(::time(nullptr)); }

std::uint64_t file_size_limit() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

}  // namespace ploven::host
