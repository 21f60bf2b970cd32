// The set of codes: open addressing with linear probing over one table that doubles.
#include "rebuild/code_set.h"

#include <new>
#include <utility>

namespace ploven {

CodeSet::CodeSet() : slots_(zeroed_slots(std::size_t{1} << initial_bits)) {}

CodeSet::Slots CodeSet::zeroed_slots(std::size_t count) {
  auto* slots = static_cast<std::uint64_t*>(std::calloc(count, sizeof(std::uint64_t)));
  if (slots == nullptr) throw std::bad_alloc();
  // A large table comes as pages that the system maps when first touched; a read first maps a
  // shared page of zeros, which the first write then has to replace. Written first, each page is
  // mapped once.
  constexpr std::size_t page_bytes = 4096;
  const std::size_t bytes = count * sizeof(std::uint64_t);
  if (bytes > page_bytes) {
    volatile std::uint64_t* const touched = slots;
    for (std::size_t at = 0; at < count; at += page_bytes / sizeof(std::uint64_t)) touched[at] = 0;
  }
  return Slots(slots);
}

void CodeSet::reserve(std::size_t count) {
  int bits = bits_;
  while (count * 4 > (std::size_t{3} << bits)) ++bits;
  if (bits > bits_) rehash(bits);
}

void CodeSet::grow() { rehash(bits_ + 1); }

// The slot index is the hash's top bits, so the old table's slots, taken in order, go to the
// new one nearly in order too: the copy writes memory almost sequentially.
void CodeSet::rehash(int bits) {
  const std::size_t old_count = std::size_t{1} << bits_;
  const Slots old = std::exchange(slots_, zeroed_slots(std::size_t{1} << bits));
  bits_ = bits;
  const std::size_t mask = (std::size_t{1} << bits_) - 1;
  for (std::size_t k = 0; k < old_count; ++k) {
    const std::uint64_t code = old[k];
    if (code == 0) continue;
    std::size_t i = home_of(hash_of(code));
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = code;
  }
}

}  // namespace ploven
