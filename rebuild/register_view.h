// The register as a scan from its start would read it at the moment of each look-up, without
// reading it from the start each time.
#pragma once

#include <cstdint>
#include <string_view>

#include "rebuild/line_set.h"
#include "support/values/text.h"

namespace ploven {

// Every writer only appends (the door, the rebuild, and the text-file append rule: writing starts
// at a Ctrl-Z in the last 256 bytes or at the end), so a line that is followed by more bytes never
// changes again: those are the final lines. The last line read may: a line without a line end is
// ended by the next append, and a Ctrl-Z that ends the reading may be overwritten. So that line is
// kept apart as the tail, and reading starts again at its start whenever the register is read.
class RegisterView {
 public:
  // Reads the register `name` (which must outlive the view) on input channel `channel`.
  RegisterView(std::int16_t channel, std::string_view name) : channel_(channel), name_(name) {}

  // Opens the register and reads it whole, the first time only: a missing register stops the
  // tool only when a log line needs it.
  void open() {
    if (!open_) open_and_read();
  }
  bool is_open() const { return open_; }

  // Whether the register read is the file open on channel `channel` (the one appended to).
  bool reads_file_of(std::int16_t channel) const;

  // Whether the register as last read holds the key, or it is counted as held.
  bool holds(const LineKey& key) const { return is_tail(key) || final_lines_.contains(key); }

  // Counts a number (by its code) as held although the register may lack it, so that it is
  // never claimed: a removed number, which the rebuild never appends. A reading anew (reopen)
  // forgets it, so it is counted again after that. Inline: a removal list may be long.
  void count_as_held(std::uint64_t code) { final_lines_.add({{}, CodeSet::hash_of(code), code}); }

  // Asks for the set's slot of `key` to be fetched from memory, for a look-up soon after.
  void prefetch(const LineKey& key) const { final_lines_.prefetch(key); }

  // Whether the last reading ended at the end of the file's bytes, not at a Ctrl-Z: then every
  // line appended is one that a scan from the start reads, and the append rule writes at the end.
  bool read_to_end() const { return read_to_end_; }

  // Counts a key that is about to be appended as held; false when it is held already. Only while
  // the reading goes to the end, where an appended line is sure to be read.
  bool claim(const LineKey& key) { return !is_tail(key) && final_lines_.insert(key); }

  // Makes room for `count` numbers more than it holds, so that its set need not grow on the way
  // to them; what it holds stays as it is. Only where memory allows: the room is a head start
  // that an estimate asks for, and without it the set grows as it fills.
  void make_room(std::size_t count);

  // Forgets all that was read and reads the register whole again from a new open: another
  // writer has put a new file in the register's place (ploven remove, which takes lines out).
  void reopen();

  // Reads what was appended since the last reading. With `appended`, the lines read that were not
  // read before go into it as well.
  void read_new_lines(LineSet* appended = nullptr);

  // Takes note that this tool's own lines, claimed before, went in as the `bytes` bytes at `at`,
  // the last of them `last_line` with its line end: right where the last reading ended, they need
  // no reading back. Anywhere else, they are left to the next reading.
  void own_lines_appended(std::uint64_t at, std::uint64_t bytes, std::string_view last_line);

 private:
  void open_and_read();
  // A number is the tail when their codes agree.
  bool is_tail(const LineKey& key) const {
    return has_tail_ && (key.code != 0 ? key.code == tail_code_ : key.text == tail_);
  }
  void set_tail(std::string_view line, const LineKey& key) {
    tail_.assign(line);
    tail_hash_ = key.hash;
    tail_code_ = key.code;
    has_tail_ = true;
  }

  std::int16_t channel_;
  std::string_view name_;
  bool open_ = false;
  LineSet final_lines_;
  Text tail_;
  std::uint64_t tail_hash_ = 0;
  std::uint64_t tail_code_ = 0;
  bool has_tail_ = false;
  std::uint64_t tail_start_ = 0;
  std::uint64_t end_offset_ = 0;
  bool read_to_end_ = false;
  Text storage_;  // a line that spans two blocks
};

}  // namespace ploven
