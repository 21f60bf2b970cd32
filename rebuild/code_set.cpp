// The set of codes: open addressing with linear probing over one table that doubles.
#include "rebuild/code_set.h"

#include <new>
#include <utility>

#include "support/host/host.h"

namespace ploven {

CodeSet::CodeSet() : slots_(zeroed_slots(std::size_t{1} << initial_bits)) {}

CodeSet::Slots CodeSet::zeroed_slots(std::size_t count) {
  std::uint64_t* const slots = host::zeroed_words(count);
  if (slots == nullptr) throw std::bad_alloc();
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
