// The edges a run of the door took, for door_fuzz: the sanitized door is built with
// -fsanitize-coverage=trace-pc-guard, and these callbacks count each edge in the shared file
// that PLOVEN_DOOR_COVERAGE names, which door_fuzz hands on to libFuzzer as its own counters.
// Without that variable the door runs as it always does.
#include "door_coverage.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace {

std::uint8_t* counters = nullptr;
std::uint32_t guards_numbered = 0;

void map_counters() {
  const char* path = std::getenv("PLOVEN_DOOR_COVERAGE");
  if (path == nullptr) return;
  const int fd = ::open(path, O_RDWR | O_CLOEXEC);
  if (fd < 0) return;
  void* shared =
      ::mmap(nullptr, ploven::fuzzing::door_edge_count, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  if (shared != MAP_FAILED) counters = static_cast<std::uint8_t*>(shared);
}

}  // namespace

// Called once for each instrumented module before main: numbers its guards from 1 on.
extern "C" void __sanitizer_cov_trace_pc_guard_init(std::uint32_t* start, std::uint32_t* stop) {
  if (start == stop || *start != 0) return;
  if (guards_numbered == 0) map_counters();
  for (std::uint32_t* guard = start; guard < stop; ++guard)
    *guard = ++guards_numbered % ploven::fuzzing::door_edge_count;
}

extern "C" void __sanitizer_cov_trace_pc_guard(std::uint32_t* guard) {
  if (counters == nullptr) return;
  std::uint8_t& count = counters[*guard];
  if (count != 255) ++count;
}
