// The numbers that the sysop has taken out of the register: the rebuild does not put them back.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rebuild/line_set.h"
#include "rebuild/prefetch_ring.h"
#include "support/channels/dos_line_stream.h"
#include "support/host/host.h"

namespace ploven {

// Beside the register: ploven remove lists each number it removes, by its key
// (support/values/number_key.h), one per line, while it holds the register's lock. A line that the
// sysop writes by hand is compared by its key too. Deleting a line lets the rebuild take the
// number from the call log again.
inline constexpr std::string_view removal_list_name = "PLOVEN.DEL";

// A remove lists its number before it replaces the register, with this line after it, in one
// write, and cuts this line off once the new register is in place. A list that ends with it holds
// a removal that a killed remove may not have finished: the line before it counts as listed
// while the register lacks that number, and the next remove settles it one way or the other.
inline constexpr std::string_view removal_pending_mark = "?pending";

// The most a list line may hold: a register line is a text, so no number is longer.
std::size_t max_removal_line_length();

// What a reading of the list found besides its numbers.
struct RemovalListScan {
  LineStreamEnd end;
  // Where a line added now goes: at the end of the reading (a Ctrl-Z, or the end of the file),
  // after a line end when the last line has none.
  std::uint64_t append_at = 0;
  bool last_line_ended = true;
  // The number that a remove had not finished with, when the mark ends the list.
  struct Pending {
    std::string key;
    std::uint64_t line_start = 0;
    std::uint64_t mark_start = 0;
  };
  std::optional<Pending> pending;
  // Where a reading of what is added later starts: at a pending number or a last line without
  // its line end, which may change, else where a line added goes.
  std::uint64_t resume_at = 0;
};

// Reads the list open on `file` from `from` on, giving `take` the key of each number listed
// (a pending one too) and where its line starts.
RemovalListScan scan_removal_list(
    host::File& file, std::uint64_t from,
    const std::function<void(std::string_view key, std::uint64_t start)>& take);

// The removal list as the rebuild knows it: read whole once, then only what was added since.
class RemovalList {
 public:
  // The list `name` (which must outlive it).
  explicit RemovalList(std::string_view name) : name_(name) {}

  // Reads the lines added since the last reading: all of them the first time, and all anew when
  // the list is shorter than what was read (lines deleted by hand). A missing list holds no
  // number. The rebuild reads
  // it under the register's lock before each append, where the remove writes it. A line longer
  // than a number can be stops the rebuild with its place told.
  // Whether any number was read (or the list read anew).
  bool read_added();

  bool empty() const { return !any_; }
  // Inline: asked for every number of the log.
  bool holds(const LineKey& key) const { return any_ && holds_listed(key); }
  bool holds(std::string_view text) const { return holds(LineSet::key_of(text)); }
  // Asks for the slot of a number from memory, for holds soon after.
  void prefetch(const LineKey& key) const {
    if (any_ && key.code != 0 && may_hold(key.hash)) keys_.prefetch(key);
  }

 private:
  bool holds_listed(const LineKey& key) const;
  void take_key(std::string_view key);
  void forget();

  // Two bits for each listed number, set by its hash, in room for a list of a million numbers
  // that stays in the processor's caches: most numbers of a log are not listed, and the filter
  // says so without a look at the set's far larger table. None while the list is empty, and
  // none once the list outgrows the room it was made for.
  void start_filter(std::uint64_t list_size);
  void filter_add(std::uint64_t hash);
  bool may_hold(std::uint64_t hash) const {
    if (filter_.empty()) return true;
    const std::uint64_t bits = filter_bits(hash);
    return (filter_[filter_word(hash)] & bits) == bits;
  }
  // Both bits of a number in one word: one read from memory a number, not two.
  std::size_t filter_word(std::uint64_t hash) const {
    return static_cast<std::size_t>((hash >> 12) & filter_mask_);
  }
  static std::uint64_t filter_bits(std::uint64_t hash) {
    return std::uint64_t{1} << (hash & 63) | std::uint64_t{1} << (hash >> 6 & 63);
  }
  // Sets the bits that filter_add left waiting: none once the filter is let go.
  struct SetFilterBits {
    RemovalList& list;
    void operator()(std::uint64_t hash) const {
      if (!list.filter_.empty()) list.filter_[list.filter_word(hash)] |= list.filter_bits(hash);
    }
  };
  void settle_filter();

  std::string_view name_;
  LineSet keys_;
  bool any_ = false;
  std::vector<std::uint64_t> filter_;
  std::uint64_t filter_mask_ = 0;  // of a word's index
  // The hashes of numbers added, their words on the way from memory, as for the set's adds.
  PrefetchRing<std::uint64_t> filter_waiting_;
  std::size_t filter_room_ = 0;  // the numbers it takes before it is let go
  std::uint64_t resume_at_ = 0;
  std::uint64_t lines_before_ = 0;  // the lines that start before resume_at_
  bool told_too_long_ = false;
};

}  // namespace ploven
