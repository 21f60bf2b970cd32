// The rebuild's new keys on their way to the register: gathered, then appended a batch at a time
// in one write under one hold of the register's lock.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rebuild/register_view.h"
#include "rebuild/removal_list.h"

namespace ploven {

// A batch is written when it holds `max_lines` keys or `max_bytes` bytes, when its first key has
// waited `max_age`, and whenever the tool stops. The lock is held only for that write and for
// reading what other writers appended since the last batch: well under a millisecond for 64 KiB,
// so that a door waiting for the lock sleeps only its first short pause.
struct BatchBounds {
  std::size_t max_lines = 4096;
  std::size_t max_bytes = 64 * 1024;
  std::chrono::milliseconds max_age{20};
};

class KeyBatch {
 public:
  // Appends to the register `name` (which must outlive the batch) on channel `channel`, opened
  // at the first append.
  // The removed numbers in `removed` are never appended.
  KeyBatch(RegisterView& view, RemovalList& removed, std::int16_t channel, std::string_view name,
           BatchBounds bounds = {})
      : view_(view), removed_(removed), channel_(channel), name_(name), bounds_(bounds) {}

  // A key of a log line: appended when the register does not hold it and it is not a removed
  // number, and only once however often the log holds it. The first key opens the register
  // (error 53 when it is missing) and reads the removal list.
  void take(std::string_view key) { take(LineSet::key_of(key)); }
  void take(const LineKey& key) {
    // Inline, the usual case: the register open and read to its end, and the removal list read.
    // A listed number is not claimed, so that it goes in should its line go from the list.
    if (view_.is_open() && list_read_ && view_.read_to_end()) {
      if (!listed_otherwise(key) && view_.claim(key)) add(key);
      return;
    }
    take_otherwise(key);
  }

  // Asks for what take looks at of a key soon to come.
  void prefetch(const LineKey& key) const { view_.prefetch(key); }

  // Once per log line: writes the batch when its first key has waited long enough. The clock is
  // read only every so many lines.
  void tick() {
    if (!keys_.empty() && ++lines_since_clock_ >= lines_per_clock_look) write_when_old();
  }

  // Writes the keys gathered so far, leaving out those that other writers have appended since
  // and those removed since. When the register was replaced meanwhile (a remove), the batch goes
  // to the new one and the view reads that one anew.
  void write();

  std::size_t size() const { return keys_.size(); }
  // The keys claimed for a batch so far, in all batches.
  std::uint64_t claimed() const { return claimed_; }

 private:
  static constexpr int lines_per_clock_look = 512;

  struct KeyCodes {
    std::uint64_t hash;
    std::uint64_t code;
  };

  void take_otherwise(const LineKey& key);
  // The view counts the listed numbers of digits alone as held: the one look-up that a log
  // line's key takes. A key of another form is looked for on the list itself.
  bool listed_otherwise(const LineKey& key) const { return key.code == 0 && removed_.holds(key); }
  // Reads what was added to the removal list, its numbers of digits alone counted as held in
  // the view.
  RemovalList::Reading read_removal_list();
  // Forgets what the view and the list read: both are read from their start again.
  void read_view_anew();
  // Adds a key claimed for the batch.
  void add(const LineKey& key);
  void write_when_old();
  void open_channel();
  // One line, in a batch of its own.
  void append_now(std::string_view key);

  // Takes the register's lock for a batch; afterwards the view and the removal list are those
  // of the register that the lock is on. Whether the view read the register anew: another file
  // took its place, or numbers went from the list.
  bool lock_register();

  RegisterView& view_;
  RemovalList& removed_;
  std::int16_t channel_;
  std::string_view name_;
  BatchBounds bounds_;
  bool channel_open_ = false;
  bool list_read_ = false;
  // Whether the removal list gained numbers at the last hold of the lock: the batch's keys were
  // looked for on it as it was read before.
  bool list_grew_ = false;
  // The keys as the register's lines, one after the other with their line ends, as they go into
  // the file when no key is left out, in room for a batch up to its bound and the line that
  // passes it; where each ends, and what its look-ups take. The batch being written has the
  // other room, so that a stop in its write gathers the keys left into this one.
  struct Room {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
  };
  void start_batch();
  Room bytes_;
  Room spare_bytes_;
  std::vector<std::size_t> line_ends_;
  std::vector<KeyCodes> keys_;
  std::chrono::steady_clock::time_point first_taken_;
  int lines_since_clock_ = 0;
  std::uint64_t claimed_ = 0;
};

}  // namespace ploven
