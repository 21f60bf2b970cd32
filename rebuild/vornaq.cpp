// vornaq: rebuilds the register PLOVEN.DAT from the call log; every number of the log that the
// register does not hold yet is appended to it. The first failing operation stops the tool.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "door/call_log.h"
#include "support/runtime.h"
#include "support/text.h"
#include "support/textfile.h"

namespace {

using namespace ploven;

constexpr std::string_view banner = "VORNAQ VERSION 1.1 BY ORTELLAN";
constexpr std::string_view usage =
    "Usage: vornaq\n"
    "Rebuilds the register PLOVEN.DAT in the current directory from the call log that line 3\n"
    "of PLOVEN.CFG there names: every number of the log that the register does not hold yet is\n"
    "appended. See vornaq(1).\n";
constexpr std::string_view config_name = "PLOVEN.CFG";
constexpr std::string_view register_name = "PLOVEN.DAT";

// PLOVEN.CFG and then the call log; the register read; the appends to the register.
constexpr std::int16_t log_channel = 1;
constexpr std::int16_t register_channel = 2;
constexpr std::int16_t append_channel = 3;

// Line 3 of PLOVEN.CFG names the call log; lines 1 and 2 are the door's.
Text read_log_path() {
  open_input(log_channel, config_name, TextInput::accept_unix);
  read_line(log_channel);
  read_line(log_channel);
  Text log_path = read_line(log_channel);
  close_channel(log_channel);
  return log_path;
}

// A set of distinct texts: their bytes one after the other in one block, found through a
// table of open addressing that stays at most half full. The register's lines are short and
// many; this keeps them compact, and a look-up touches one slot and the bytes it names.
class LineSet {
 public:
  bool contains(std::string_view line) const {
    return slots_[find_slot(line, hash_of(line))].length != unused;
  }

  void insert(std::string_view line) {
    const std::size_t hash = hash_of(line);
    Slot& slot = slots_[find_slot(line, hash)];
    if (slot.length != unused) return;
    slot = {bytes_.size(), tag_of(hash), static_cast<std::uint32_t>(line.size())};
    bytes_.append(line);
    if (++count_ * 2 > slots_.size()) grow();
  }

 private:
  static constexpr std::uint32_t unused = UINT32_MAX;  // no text is that long

  struct Slot {
    std::uint64_t offset = 0;  // of the text's bytes in bytes_
    std::uint32_t tag = 0;     // the upper half of the text's hash
    std::uint32_t length = unused;
  };

  static std::size_t hash_of(std::string_view line) { return std::hash<std::string_view>{}(line); }
  // The half of the hash that the slot index does not use; all of it where a hash has 32 bits.
  static std::uint32_t tag_of(std::size_t hash) {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(hash) >>
                                      (sizeof hash > 4 ? 32 : 0));
  }

  std::string_view text_of(const Slot& slot) const {
    return std::string_view(bytes_).substr(slot.offset, slot.length);
  }

  // The slot that holds `line`, or the free slot where it belongs.
  std::size_t find_slot(std::string_view line, std::size_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    const std::uint32_t tag = tag_of(hash);
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      const Slot& slot = slots_[i];
      if (slot.length == unused || (slot.tag == tag && text_of(slot) == line)) return i;
    }
  }

  void grow() {
    const std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(slots_.size() * 2));
    for (const Slot& slot : old) {
      if (slot.length != unused) slots_[find_slot(text_of(slot), hash_of(text_of(slot)))] = slot;
    }
  }

  std::string bytes_;
  std::vector<Slot> slots_ = std::vector<Slot>(1024);  // a power of two
  std::size_t count_ = 0;
};

// The register as a scan from its start would read it at the moment of each look-up, without
// reading it from the start each time. Every writer only appends (the door, this tool, and
// the text-file append rule: writing starts at a Ctrl-Z in the last 256 bytes or at the end),
// so a line that is followed by more bytes never changes again. The last line read may: a
// line without a line end is extended by the next append, a CR at the end may still get its
// LF, and a Ctrl-Z that ends the reading may be overwritten. So that line is kept apart as the
// tail, and reading starts again at its start whenever the register has to be read.
class RegisterView {
 public:
  bool holds(const Text& key) {
    // Opened at the first look-up, so that a missing register stops the tool only when a log
    // line needs it.
    if (!open_) {
      open_input(register_channel, register_name);
      open_ = true;
    }
    // A final line is there for every later scan too; only a key not among them needs the
    // lines added since.
    if (final_lines_.contains(key)) return true;
    read_new_lines();
    return final_lines_.contains(key) || (has_tail_ && equals(tail_, key));
  }

 private:
  void read_new_lines() {
    seek_input(register_channel, tail_start_);
    bool read_any = false;
    while (!at_end(register_channel)) {
      const std::uint64_t start = input_offset(register_channel);
      Text line = read_line(register_channel);
      // A line that the end of the data ended is the tail, even when its line end has come
      // since: reading on from there would take that line end for an empty line.
      const bool ended = input_offset(register_channel) > start + line.size();
      if (read_any) final_lines_.insert(tail_);
      tail_ = std::move(line);
      tail_start_ = start;
      read_any = true;
      if (!ended) break;
    }
    has_tail_ = has_tail_ || read_any;
  }

  bool open_ = false;
  LineSet final_lines_;
  Text tail_;
  bool has_tail_ = false;
  std::uint64_t tail_start_ = 0;
};

// One line per new key, complete on disk before the next log line is read. The channel stays
// open but locks the register only for each line, so the doors of the nodes append between two
// keys; it is opened at the first new key, after the register was found.
void append_to_register(const Text& key, bool& appending) {
  if (!appending) {
    open_append(append_channel, register_name, AppendLock::per_line);
    appending = true;
  }
  write_text(append_channel, key);
  end_line(append_channel);
}

// The next line of the call log, which doors append to meanwhile. A line that the end of the data
// ended, or a CR that no LF followed yet, may be one that a door is still writing; the rest of it
// would be read as a line of its own. Such a line is read again while the doors' appends are held
// off, as far as they had written it.
Text next_log_line() {
  const std::uint64_t start = input_offset(log_channel);
  Text line = read_line(log_channel);
  if (input_offset(log_channel) < start + line.size() + 2) {
    hold_appends(log_channel);
    seek_input(log_channel, start);
    line = read_line(log_channel);
    release_appends(log_channel);
  }
  return line;
}

[[noreturn]] void rebuild_register() {
  write_console(banner);
  console_line_end();
  const Text log_path = read_log_path();
  open_input(log_channel, log_path);
  RegisterView register_view;
  bool appending = false;
  while (!at_end(log_channel)) {
    // A line without a telephone field (the tag first, or an empty line) holds no number.
    const Text key = registered_number_of(next_log_line());
    if (holds_digit(key) && !register_view.holds(key)) append_to_register(key, appending);
  }
  close_channel(log_channel);
  close_channel(append_channel);
  stop_program(0);
}

}  // namespace

int main(int argc, char** argv) {
  start_program(argc, argv);
  answer_help_or_version("vornaq", usage);
  rebuild_register();
}
