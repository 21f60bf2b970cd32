// The set of codes: open addressing with linear probing over one table that doubles.
#include "rebuild/code_set.h"

#include <new>
#include <utility>

namespace ploven {

CodeSet::CodeSet() : slots_(zeroed_slots(std::size_t{1} << initial_bits)) {}

CodeSet::Slots CodeSet::zeroed_slots(std::size_t count) {
  auto* slots = static_cast<std::uint64_t*>(std::calloc(count, sizeof(std::uint64_t)));
  if (slots == nullptr) throw std::bad_alloc();
  return Slots(slots);
}

void CodeSet::reserve(std::size_t count) {
  while (count * 4 > (std::size_t{3} << bits_)) grow();
}

// The slot index is the hash's top bits, so the old table's slots, taken in order, go to the
// new one nearly in order too: the copy writes memory almost sequentially.
void CodeSet::grow() {
  const std::size_t old_count = std::size_t{1} << bits_;
  const Slots old = std::exchange(slots_, zeroed_slots(old_count * 2));
  ++bits_;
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
