// The channel table: the record of every open file channel, keyed by its number.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <source_location>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "support/host/host.h"

namespace ploven {

// Input is read in blocks of this size: larger than DOS's 128 bytes, which changes no result on a
// file that nobody writes meanwhile and makes long files (the register) quick to scan.
inline constexpr std::size_t input_block_size = 64 * 1024;

enum class ChannelMode { input, output, append, record };

// An input channel's block of the file's bytes. Its bytes are left as they come: each read
// fills them before anything reads them, so zeroing them (or walking them one by one, as a
// vector does to make and to destroy its elements) would be work for nothing.
struct InputBlock {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t size = 0;

  static InputBlock of_size(std::size_t size) {
    return {std::make_unique_for_overwrite<std::uint8_t[]>(size), size};
  }
  std::uint8_t* data() const { return bytes.get(); }
  std::span<std::uint8_t> all() const { return {bytes.get(), size}; }
};
enum class ChannelKind { disk_file, device };

// Input: the read buffer over the file's bytes from the channel's `position` on.
struct InputState {
  InputBlock buffer;
  std::size_t count = 0;
  std::size_t index = 0;      // the next unread byte
  std::size_t ctrl_z_at = 0;  // the buffer's first Ctrl-Z, or `count`: reading never passes it
  // A file without any CR read as if each LF were CR LF; `lf_half` marks the LF half of one.
  bool unix_text = false;
  bool lf_half = false;
  // A file that the programs append lines to (read as DOS text only): a cut line at its end
  // (cut_line.h) is left out.
  bool leaves_out_cut_line = false;
  // Where the whole lines ended at the last look. Appends only add after it, and a cut line that
  // an append cuts off lies after it, so a block below it needs no new look.
  std::uint64_t whole_lines_seen = 0;
};

struct OutputState {
  // LF alone as the line end (a rewrite that keeps a Unix file's convention).
  bool unix_line_end = false;
};

struct AppendState {
  // The lock is taken for each line and let go at its end, instead of being held from the open
  // to the close.
  bool lock_per_line = false;
  // The bytes of the line under way. A line reaches the file in one write, made under the lock
  // at its end_line, so no other writer's line and no kill comes between its parts; a line that
  // never gets its end_line is never written.
  std::string pending_line;
  // Between begin_append_batch and end_append_batch the lock is held and each ended line is kept
  // here, with where it ends, until all of them go into the file in one write.
  bool batching = false;
  std::string batch;
  std::vector<std::size_t> batch_line_ends;
};

struct RecordState {
  std::uint16_t record_length = 0;
  bool short_read = false;
};

// In the order of ChannelMode, so that the alternative held names the mode.
using ModeState = std::variant<InputState, OutputState, AppendState, RecordState>;

struct Channel {
  ChannelKind kind = ChannelKind::disk_file;
  host::File file;
  // Input: offset of the buffer's first byte. Output and append: offset of the next write.
  std::uint64_t position = 0;

  // Output: the name the channel was opened under (the scratch file of a rewrite). Append: the
  // name whose file each lock makes sure of (empty in a held-back run).
  std::string name;

  // The file as the run's effects know it again (a recording's host path; unused on the host).
  std::string effects_key;

  // What only the channel's mode has.
  ModeState state;

  ChannelMode mode() const { return static_cast<ChannelMode>(state.index()); }
};

// The state of the mode a channel is open in, which must be the one asked for (else error 54).
InputState& input_state(Channel& channel, const std::source_location& site);
OutputState& output_state(Channel& channel, const std::source_location& site);
AppendState& append_state(Channel& channel, const std::source_location& site);
RecordState& record_state(Channel& channel, const std::source_location& site);

// A fresh state for a channel opening in `mode`.
ModeState mode_state(ChannelMode mode);

// What close_channel does to the host file: an output file is cut at its position, an append
// line left without its end is dropped, then the file is closed.
DosError close_host_channel(Channel& channel);

struct ChannelTable {
  std::map<std::int16_t, Channel> open;

  // Closes every channel in number order as close_channel does; a failure ends the closing.
  void close_all();
};

// Other nodes hold an append lock only for the few writes of one register or call-log line.
inline constexpr std::chrono::milliseconds append_lock_wait{5000};

// The channel of a number, which must be open (else error 52); input_channel and
// writing_channel also check its mode (else error 54).
// (The site is the failing call's, as runtime.h's Site; this header sits under runtime.h.)
Channel& open_channel(std::int16_t number, const std::source_location& site);
Channel& input_channel(std::int16_t number, const std::source_location& site);
Channel& writing_channel(std::int16_t number, const std::source_location& site);

// Enters a channel that an open made into the table.
void add_channel(std::int16_t number, Channel channel);

}  // namespace ploven
