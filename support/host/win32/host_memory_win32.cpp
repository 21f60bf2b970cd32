// Memory for large tables: in the usual pages, each mapped by a first write.
#include <cstdlib>

#include "support/host/host.h"

namespace ploven::host {

std::uint64_t* zeroed_words(std::size_t count) {
  auto* words = static_cast<std::uint64_t*>(std::calloc(count, sizeof(std::uint64_t)));
  if (words == nullptr) return nullptr;
  // Written first, each page is mapped once, not first as a shared page of zeros.
  constexpr std::size_t page_words = 4096 / sizeof(std::uint64_t);
  volatile std::uint64_t* const touched = words;
  for (std::size_t at = 0; at < count; at += page_words) touched[at] = 0;
  return words;
}

}  // namespace ploven::host
