// Large tables on POSIX: the hint that lets the system back them with huge pages.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "support/host_native.h"

namespace ploven::host::native {

void advise_large_pages(void* start, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  // madvise takes whole pages: those inside the block.
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = (reinterpret_cast<std::uintptr_t>(start) + page - 1) / page * page;
  const auto end = (reinterpret_cast<std::uintptr_t>(start) + bytes) / page * page;
  // A hint: a system that declines it leaves the table as it was.
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  static_cast<void>(start);
  static_cast<void>(bytes);
#endif
}

}  // namespace ploven::host::native
