// The read buffer of an input channel, by the DOS text-file rules.
#include "support/channels/input_buffer.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "support/channels/cut_line.h"
#include "support/channels/dos_failure.h"
#include "support/channels/run_files.h"

namespace ploven {

using namespace text_bytes;

bool file_holds_cr(Channel& channel, const InputState& input, const Site& site) {
  if (std::memchr(input.buffer.data(), cr, input.count) != nullptr) return true;
  if (input.count < input.buffer.size) return false;
  const InputBlock block = InputBlock::of_size(input_block_size);
  for (std::uint64_t offset = input.count;; offset += block.size) {
    std::size_t got = 0;
    check_dos_call(effects().read_at(channel, offset, block.all(), got), site);
    if (got == 0) return false;
    if (std::memchr(block.data(), cr, got) != nullptr) return true;
  }
}

// The next block of input; false at the physical end of the data.
bool refill(Channel& channel, InputState& input, const Site& site) {
  channel.position += input.index;
  input.index = 0;
  input.count = 0;
  input.ctrl_z_at = 0;
  std::span<std::uint8_t> room = input.buffer.all();
  if (channel.kind == ChannelKind::disk_file && input.leaves_out_cut_line &&
      channel.position + room.size() > input.whole_lines_seen) {
    // A killed appender's cut line is no line; the block ends before it.
    std::uint64_t size = 0;
    std::uint64_t end = 0;
    check_dos_call(effects().size(channel, size), site);
    check_dos_call(whole_lines_end(channel, size, end), site);
    input.whole_lines_seen = end;
    room = room.first(static_cast<std::size_t>(
        std::min<std::uint64_t>(room.size(), end > channel.position ? end - channel.position : 0)));
  }
  std::size_t got = 0;
  check_dos_call(effects().read_at(channel, channel.position, room, got), site);
  input.count = got;
  const void* z = std::memchr(input.buffer.data(), ctrl_z, got);
  input.ctrl_z_at = z ? static_cast<const std::uint8_t*>(z) - input.buffer.data() : got;
  return got > 0;
}

// The next byte as the DOS rules see it, or end_of_data. In Unix text an LF reads as CR and
// then LF.
int peek_byte(Channel& channel, InputState& input, const Site& site) {
  if (input.index >= input.count && !refill(channel, input, site)) return end_of_data;
  const int byte = input.buffer.data()[input.index];
  if (input.unix_text && byte == lf && !input.lf_half) return cr;
  return byte;
}

// Consumes the byte that peek_byte returned.
void advance(InputState& input) {
  if (input.unix_text && input.buffer.data()[input.index] == lf && !input.lf_half) {
    input.lf_half = true;
    return;
  }
  input.lf_half = false;
  ++input.index;
}

// A CR and at most one LF after it.
void consume_line_end(Channel& channel, InputState& input, const Site& site) {
  advance(input);
  if (peek_byte(channel, input, site) == lf) advance(input);
}

// The end of the unread run of plain line bytes in the buffer: up to the line end or Ctrl-Z.
// A Unix text file holds no CR, and in a DOS one an LF is data.
std::size_t plain_run_end(const InputState& input) {
  const std::uint8_t* begin = input.buffer.data() + input.index;
  const std::size_t length = input.ctrl_z_at - input.index;
  const void* found = std::memchr(begin, input.unix_text ? lf : cr, length);
  return found ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) -
                                          input.buffer.data())
               : input.ctrl_z_at;
}

// The next line without its line end, by the text-file rules. A line that lies whole in the
// buffer is a view of it; one that spans blocks is gathered in `storage`. A line longer than a
// text can be is read past whole, so that reading goes on after it.
NextLine next_line(Channel& channel, InputState& input, Text& storage, const Site& site) {
  if (input.index < input.count && !input.lf_half) {
    const std::size_t run_end = plain_run_end(input);
    const std::size_t after = run_end + 1;
    if (run_end < input.ctrl_z_at && (input.unix_text || after < input.count)) {
      const std::string_view line(reinterpret_cast<const char*>(input.buffer.data() + input.index),
                                  run_end - input.index);
      input.index = after;
      if (!input.unix_text && input.buffer.data()[after] == lf) ++input.index;
      if (line.size() > max_text_length) return {NextLine::too_long, {}};
      return {NextLine::found_line, line};
    }
  }

  storage.clear();
  bool collected = false;
  bool too_long = false;
  while (true) {
    if (input.index >= input.count && !refill(channel, input, site)) break;
    const std::size_t run_end = plain_run_end(input);
    const std::size_t run = run_end - input.index;
    if (run > 0) {
      collected = true;
      if (too_long || storage.size() + run > max_text_length) {
        too_long = true;
      } else {
        storage.append(reinterpret_cast<const char*>(input.buffer.data() + input.index), run);
      }
      input.index = run_end;
    }
    if (input.index == input.count) continue;
    if (input.index == input.ctrl_z_at) break;
    consume_line_end(channel, input, site);
    collected = true;
    break;
  }
  if (!collected) return {NextLine::nothing_left, {}};
  if (too_long) return {NextLine::too_long, {}};
  return {NextLine::found_line, storage};
}

}  // namespace ploven
