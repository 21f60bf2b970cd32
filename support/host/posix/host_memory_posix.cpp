// Memory for large tables: in huge pages where the kernel gives them on request.
#include <sys/mman.h>

#include <cstdlib>
#include <cstring>

#include "support/host/host.h"

namespace ploven::host {

std::uint64_t* zeroed_words(std::size_t count) {
  constexpr std::size_t huge_page = std::size_t{2} << 20;
  const std::size_t bytes = count * sizeof(std::uint64_t);
  if (bytes < huge_page)
    return static_cast<std::uint64_t*>(std::calloc(count, sizeof(std::uint64_t)));
  // Aligned to a huge page and advised before the first touch, so that the kernel maps the table
  // in huge pages where it may (transparent huge pages "always" or "madvise"); written then, so
  // that each page is mapped once, not first as the shared page of zeros. The advice is only
  // advice: without it the table is the same, in small pages.
  const std::size_t rounded = (bytes + huge_page - 1) / huge_page * huge_page;
  auto* words = static_cast<std::uint64_t*>(std::aligned_alloc(huge_page, rounded));
  if (words == nullptr) return nullptr;
  ::madvise(words, rounded, MADV_HUGEPAGE);
  std::memset(words, 0, bytes);
  return words;
}

}  // namespace ploven::host
