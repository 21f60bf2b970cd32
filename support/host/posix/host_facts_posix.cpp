// The process's file-size limit on POSIX: the soft limit it runs under.
#include <sys/resource.h>

#include <limits>

#include "support/host/host_native.h"

namespace ploven::host::native {

std::uint64_t file_size_limit() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

}  // namespace ploven::host::native
