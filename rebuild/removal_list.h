// The numbers that the sysop has taken out of the register: the rebuild does not put them back.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "rebuild/line_set.h"
#include "support/channels/dos_line_stream.h"
#include "support/host/host.h"
#include "support/values/number_key.h"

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

// The last two lines that a scan of the list has read: a mark after a number makes it pending.
class RemovalListTrail {
 public:
  // Takes note of the next line; its key, unless it is the mark. The key is valid until the
  // next line.
  std::optional<std::string_view> see(const StreamedLine& line) {
    last_ ^= 1;
    ++lines_;
    seen_[last_] = {line.text == removal_pending_mark, line.ended, line.start, line.text.size()};
    if (seen_[last_].mark) return std::nullopt;
    return number_key_in(line.text, storage_);
  }
  // The scan's findings, once the reading of `file` ended so. A pending number's key is read
  // again from the file, so that no line's key is kept on the way.
  RemovalListScan finish(host::File& file, const LineStreamEnd& end);

 private:
  struct Seen {
    bool mark = false;
    bool ended = true;
    std::uint64_t start = 0;
    std::size_t size = 0;  // of its text
  };
  std::array<Seen, 2> seen_;
  std::size_t last_ = 0;
  std::uint64_t lines_ = 0;
  std::string storage_;
};

// Reads the list open on `file` from `from` on, giving `take` the key of each number listed
// (a pending one too) and where its line starts. Inline: a long list is many short lines.
template <class Take>
RemovalListScan scan_removal_list(host::File& file, std::uint64_t from, Take&& take) {
  RemovalListTrail trail;
  const LineStreamEnd end =
      stream_dos_lines(file, from, max_removal_line_length(), [&](const StreamedLine& line) {
        if (const std::optional<std::string_view> key = trail.see(line)) take(*key, line.start);
      });
  return trail.finish(file, end);
}

// The removal list as the rebuild knows it: read whole once, then only what was added since.
// It keeps no number itself: the rebuild counts them as held in the register's view, the one
// look-up that every log line takes. For the rarer look-ups here (a log line whose key is not
// digits alone, the checks under the register's lock) it reads the whole list once more.
class RemovalList {
 public:
  // The list `name` (which must outlive it).
  explicit RemovalList(std::string_view name) : name_(name) {}

  // Where a reading gives the listed numbers of digits alone (nearly all), by their codes:
  // `room` first, with about how many it may give, then `number` for each.
  struct NumberSink {
    std::function<void(std::size_t count)> room;
    std::function<void(std::uint64_t code)> number;
  };

  // What a reading found.
  struct Reading {
    // Read from its start again, the list shorter than what was read (lines deleted by hand) or
    // gone: numbers given before may no longer be listed.
    bool anew = false;
    // Whether it read any number.
    bool added = false;
  };

  // Reads the lines added since the last reading: all of them the first time, and all anew when
  // the list is shorter than what was read. A missing list holds no number. The rebuild reads
  // it under the register's lock before each append, where the remove writes it. A line longer
  // than a number can be stops the rebuild with its place told.
  Reading read_added(const NumberSink& sink = {});

  // Forgets what was read: the next reading reads the list from its start.
  void forget();

  // About how many numbers of digits alone a reading from the list's start would give (0 for
  // a list that cannot be read): the room that the first reading asks for.
  std::size_t numbers_expected() const;

  bool empty() const { return !any_; }

  // Whether the list holds the number that `key` is written as, in any written form.
  bool holds(const LineKey& key) const;
  bool holds(std::string_view text) const { return holds(LineSet::key_of(text)); }

 private:
  void take_key(std::string_view key, const NumberSink& sink);

  std::string_view name_;
  bool any_ = false;  // whether a number was read
  // Every key listed, for holds, once it is first asked: the usual rebuild never asks.
  mutable LineSet keys_;
  mutable bool keys_read_ = false;
  std::uint64_t resume_at_ = 0;
  std::uint64_t lines_before_ = 0;  // the lines that start before resume_at_
  bool told_too_long_ = false;
};

}  // namespace ploven
