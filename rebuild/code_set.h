// A set of nonzero 64-bit codes in one flat table: a look-up reads one slot, and the slots that
// follow it in the same cache line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace ploven {

class CodeSet {
 public:
  CodeSet();

  // Spreads the code's bits: the slot index takes the top bits of the result.
  static std::uint64_t hash_of(std::uint64_t code) {
    code ^= code >> 33;
    code *= 0xFF51AFD7ED558CCDu;
    code ^= code >> 33;
    code *= 0xC4CEB9FE1A85EC53u;
    return code ^ (code >> 33);
  }

  // Asks for the slot of `hash` to be fetched from memory, for a look-up soon after, and for
  // the slots after it up to the end of the next cache line: a look-up that finds its first
  // slots taken reads on there, more often the fuller the table is.
  void prefetch(std::uint64_t hash) const {
#if defined(__GNUC__)
    const std::size_t home = home_of(hash);
    // Past the last line, the address is the table's end: a prefetch never faults.
    __builtin_prefetch(slots_.get() + home);
    __builtin_prefetch(slots_.get() + (home | (slots_per_line - 1)) + 1);
#else
    static_cast<void>(hash);
#endif
  }

  bool contains(std::uint64_t code, std::uint64_t hash) const {
    return slots_[find_slot(code, hash)] != 0;
  }

  // True when the code was added, false when the set held it.
  bool insert(std::uint64_t code, std::uint64_t hash) {
    std::uint64_t& slot = slots_[find_slot(code, hash)];
    if (slot != 0) return false;
    slot = code;
    if (++count_ * 4 > (std::size_t{3} << bits_)) grow();
    return true;
  }

  std::size_t size() const { return count_; }

  // Makes room for `count` codes in all, so that the table need not grow on the way to them.
  void reserve(std::size_t count);

 private:
  struct Free {
    void operator()(std::uint64_t* p) const { std::free(p); }
  };
  using Slots = std::unique_ptr<std::uint64_t[], Free>;

  // Zeroed by the allocator: a large table comes as pages the system zeroes when first touched.
  static Slots zeroed_slots(std::size_t count);

  std::size_t home_of(std::uint64_t hash) const {
    return static_cast<std::size_t>(hash >> (64 - bits_));
  }
  // The slot that holds `code`, or the unused one where it belongs.
  std::size_t find_slot(std::uint64_t code, std::uint64_t hash) const {
    const std::size_t mask = (std::size_t{1} << bits_) - 1;
    std::size_t i = home_of(hash);
    while (slots_[i] != 0 && slots_[i] != code) i = (i + 1) & mask;
    return i;
  }
  void grow();
  // Moves the codes to a table of 2^bits slots.
  void rehash(int bits);

  static constexpr int initial_bits = 10;
  static constexpr std::size_t slots_per_line = 64 / sizeof(std::uint64_t);

  Slots slots_;  // 2^bits_ of them, 0 where unused, at most 3/4 in use
  int bits_ = initial_bits;
  std::size_t count_ = 0;
};

}  // namespace ploven
