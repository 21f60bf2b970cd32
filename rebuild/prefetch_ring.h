// Entries held back a moment on their way: the memory of a whole group of them is asked for
// together, so that the look-ups of many entries are on their way at once instead of one after
// the other, and the group is passed on a group later, its memory arrived.
#pragma once

#include <array>
#include <cstddef>

namespace ploven {

template <class Entry>
class PrefetchRing {
 public:
  static constexpr std::size_t group = 16;
  static constexpr std::size_t depth = 2 * group;

  // The place of the next entry, filled in place before `hold` (a long key keeps its buffer).
  Entry& next() { return entries_[(first_ + count_) % depth]; }

  // Holds the entry filled at next(). With a group complete, `prefetch` is called for each of
  // its entries one right after the other; with the ring full, the oldest group goes to `pass`.
  template <class Prefetch, class Pass>
  void hold(Prefetch&& prefetch, Pass&& pass) {
    ++count_;
    if (count_ % group != 0) return;
    for (std::size_t k = count_ - group; k < count_; ++k) prefetch(entries_[(first_ + k) % depth]);
    if (count_ == depth) {
      for (std::size_t k = 0; k < group; ++k) pass_oldest(pass);
    }
  }

  // Passes every entry held, in the order held.
  template <class Pass>
  void pass_all(Pass&& pass) {
    while (count_ > 0) pass_oldest(pass);
  }

  bool empty() const { return count_ == 0; }

 private:
  // Taken off before it is passed: when the pass fails, the entry is not passed again.
  template <class Pass>
  void pass_oldest(Pass& pass) {
    const Entry& oldest = entries_[first_];
    first_ = (first_ + 1) % depth;
    --count_;
    pass(oldest);
  }

  std::array<Entry, depth> entries_{};
  std::size_t first_ = 0;
  std::size_t count_ = 0;
};

}  // namespace ploven
