// The read buffer of an input channel, by the DOS text-file rules.
#include "support/input_buffer.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "support/cut_line.h"
#include "support/dos_failure.h"
#include "support/textfile.h"

namespace ploven {

using namespace text_bytes;

bool file_holds_cr(Channel& channel, const Site& site) {
  if (std::memchr(channel.buffer.data(), cr, channel.count) != nullptr) return true;
  if (channel.count < channel.buffer.size()) return false;
  std::vector<std::uint8_t, UnzeroedAllocator<std::uint8_t>> block(input_block_size);
  for (std::uint64_t offset = channel.count;; offset += block.size()) {
    std::size_t got = 0;
    check_dos_call(host::read_file_at(channel.file, offset, block, got), site);
    if (got == 0) return false;
    if (std::memchr(block.data(), cr, got) != nullptr) return true;
  }
}

// The next block of input; false at the physical end of the data.
bool refill(Channel& channel, const Site& site) {
  channel.position += channel.index;
  channel.index = 0;
  channel.count = 0;
  channel.ctrl_z_at = 0;
  std::span<std::uint8_t> room(channel.buffer);
  if (channel.kind == ChannelKind::disk_file && channel.leaves_out_cut_line) {
    // A killed appender's cut line is no line; the block ends before it.
    std::uint64_t size = 0;
    std::uint64_t end = 0;
    check_dos_call(host::file_size(channel.file, size), site);
    check_dos_call(whole_lines_end(channel.file, size, end), site);
    room = room.first(static_cast<std::size_t>(
        std::min<std::uint64_t>(room.size(), end > channel.position ? end - channel.position : 0)));
  }
  std::size_t got = 0;
  check_dos_call(channel.kind == ChannelKind::disk_file
                     ? host::read_file_at(channel.file, channel.position, room, got)
                     : host::read_file(channel.file, room, got),
                 site);
  channel.count = got;
  const void* z = std::memchr(channel.buffer.data(), ctrl_z, got);
  channel.ctrl_z_at = z ? static_cast<const std::uint8_t*>(z) - channel.buffer.data() : got;
  return got > 0;
}

// The next byte as the DOS rules see it, or end_of_data. In Unix text an LF reads as CR and
// then LF.
int peek_byte(Channel& channel, const Site& site) {
  if (channel.index >= channel.count && !refill(channel, site)) return end_of_data;
  const int byte = channel.buffer[channel.index];
  if (channel.unix_text && byte == lf && !channel.lf_half) return cr;
  return byte;
}

// Consumes the byte that peek_byte returned.
void advance(Channel& channel) {
  if (channel.unix_text && channel.buffer[channel.index] == lf && !channel.lf_half) {
    channel.lf_half = true;
    return;
  }
  channel.lf_half = false;
  ++channel.index;
}

// A CR and at most one LF after it.
void consume_line_end(Channel& channel, const Site& site) {
  advance(channel);
  if (peek_byte(channel, site) == lf) advance(channel);
}

// The end of the unread run of plain line bytes in the buffer: up to the line end or Ctrl-Z.
// A Unix text file holds no CR, and in a DOS one an LF is data.
std::size_t plain_run_end(const Channel& channel) {
  const std::uint8_t* begin = channel.buffer.data() + channel.index;
  const std::size_t length = channel.ctrl_z_at - channel.index;
  const void* found = std::memchr(begin, channel.unix_text ? lf : cr, length);
  return found ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) -
                                          channel.buffer.data())
               : channel.ctrl_z_at;
}

// The next line without its line end, by the text-file rules. A line that lies whole in the
// buffer is a view of it; one that spans blocks is gathered in `storage`. A line longer than a
// text can be is read past whole, so that reading goes on after it.
NextLine next_line(Channel& channel, Text& storage, const Site& site) {
  if (channel.index < channel.count && !channel.lf_half) {
    const std::size_t run_end = plain_run_end(channel);
    const std::size_t after = run_end + 1;
    if (run_end < channel.ctrl_z_at && (channel.unix_text || after < channel.count)) {
      const std::string_view line(
          reinterpret_cast<const char*>(channel.buffer.data() + channel.index),
          run_end - channel.index);
      channel.index = after;
      if (!channel.unix_text && channel.buffer[after] == lf) ++channel.index;
      if (line.size() > max_text_length) return {NextLine::too_long, {}};
      return {NextLine::found_line, line};
    }
  }

  storage.clear();
  bool collected = false;
  bool too_long = false;
  while (true) {
    if (channel.index >= channel.count && !refill(channel, site)) break;
    const std::size_t run_end = plain_run_end(channel);
    const std::size_t run = run_end - channel.index;
    if (run > 0) {
      collected = true;
      if (too_long || storage.size() + run > max_text_length) {
        too_long = true;
      } else {
        storage.append(reinterpret_cast<const char*>(channel.buffer.data() + channel.index), run);
      }
      channel.index = run_end;
    }
    if (channel.index == channel.count) continue;
    if (channel.index == channel.ctrl_z_at) break;
    consume_line_end(channel, site);
    collected = true;
    break;
  }
  if (!collected) return {NextLine::nothing_left, {}};
  if (too_long) return {NextLine::too_long, {}};
  return {NextLine::found_line, storage};
}

}  // namespace ploven
