// The process's file-size limit on Windows, which sets none for a process.
#include <limits>

#include "support/host/host_native.h"

namespace ploven::host::native {

std::uint64_t file_size_limit() { return std::numeric_limits<std::uint64_t>::max(); }

}  // namespace ploven::host::native
