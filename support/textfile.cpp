// Numbered file channels: the opens, DOS text lines and numbers, records, rename and delete.
#include "support/textfile.h"

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>

#include "support/dos_failure.h"
#include "support/dos_name.h"
#include "support/host.h"
#include "support/process_frame.h"

namespace ploven {
namespace {

// Reading in larger blocks than DOS's 128 bytes changes no result on a file that nobody else
// writes meanwhile; it only makes long files (the register) quick to scan.
constexpr std::size_t input_block = 64 * 1024;
constexpr std::size_t number_field_limit = 255;
constexpr std::uint64_t append_scan_back = 256;
constexpr int scratch_name_attempts = 16;

// Other nodes hold an append lock only for the few writes of one register or call-log line.
constexpr std::chrono::milliseconds append_lock_wait{5000};

constexpr int cr = 13;
constexpr int lf = 10;
constexpr int ctrl_z = 26;
constexpr int blank = 32;
constexpr int tab = 9;
constexpr int comma = 44;
constexpr int end_of_data = -1;

constexpr std::array<std::string_view, 11> device_prefixes = {
    "NULL:", "KYBD:", "SCRN:", "CONS:", "LPT1:", "LPT2:",
    "LPT3:", "COM1:", "COM2:", "COM3:", "COM4:"};

std::map<std::int16_t, Channel>& channels() { return process_frame().channels.open; }

Channel& open_channel(std::int16_t number, const Site& site) {
  const auto found = channels().find(number);
  if (found == channels().end()) runtime_error(52, site);
  return found->second;
}

Channel& input_channel(std::int16_t number, const Site& site) {
  Channel& channel = open_channel(number, site);
  if (channel.mode != ChannelMode::input) runtime_error(54, site);
  return channel;
}

Channel& writing_channel(std::int16_t number, const Site& site) {
  Channel& channel = open_channel(number, site);
  if (channel.mode != ChannelMode::output && channel.mode != ChannelMode::append) {
    runtime_error(54, site);
  }
  return channel;
}

std::string ascii_upper(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

host::Access access_of(ChannelMode mode) {
  switch (mode) {
    case ChannelMode::input:
      return host::Access::read;
    case ChannelMode::output:
      return host::Access::write;
    case ChannelMode::append:
    case ChannelMode::record:
      break;
  }
  return host::Access::read_write;
}

// The part of a name that an open uses. A name cut to those bytes names another file than the
// one meant: reading that one does no harm, but nothing is written to it or made under its name.
std::string_view checked_name(std::string_view name, ChannelMode mode, const Site& site) {
  const bool cut = name.size() > open_name_limit;
  name = name.substr(0, std::min(name.size(), open_name_limit));
  if (name.empty() || has_wildcard(name) || (cut && mode != ChannelMode::input))
    runtime_error(64, site);
  return name;
}

// The device that a name's prefix names, or nullptr for a file.
const std::string_view* device_of(std::string_view name) {
  const std::string upper = ascii_upper(name);
  const auto device =
      std::find_if(device_prefixes.begin(), device_prefixes.end(),
                   [&](std::string_view prefix) { return upper.starts_with(prefix); });
  return device == device_prefixes.end() ? nullptr : &*device;
}

// Open steps common to all modes: the name checks, the channel check, then the file or device.
Channel open_common(std::int16_t number, std::string_view name, ChannelMode mode,
                    std::int16_t record_length, const Site& site) {
  name = checked_name(name, mode, site);
  if (mode == ChannelMode::record && record_length < 1) runtime_error(5, site);
  if (channels().contains(number)) runtime_error(55, site);

  Channel channel;
  channel.mode = mode;
  const host::Access access = access_of(mode);
  const host::Share share =
      mode == ChannelMode::record ? host::Share::deny_none : host::Share::compatibility;
  if (const std::string_view* device = device_of(name)) {
    check(host::open_device(*device, access, channel.file), site);
  } else {
    DosError error = host::open_existing(name, access, share, channel.file);
    if (error == DosError::file_not_found && mode != ChannelMode::input) {
      error = host::create_file(name, channel.file);
      // The shared open is the one that stays.
      if (error == DosError::none && mode == ChannelMode::record) {
        check(host::close_file(channel.file), site);
        error = host::open_existing(name, access, share, channel.file);
      }
    }
    check(error, site);
  }
  channel.kind =
      host::is_character_device(channel.file) ? ChannelKind::device : ChannelKind::disk_file;
  return channel;
}

bool file_holds_cr(Channel& channel, const Site& site) {
  std::vector<std::uint8_t> block(input_block);
  for (std::uint64_t offset = 0;; offset += block.size()) {
    std::size_t got = 0;
    check(host::read_file_at(channel.file, offset, block, got), site);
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
  std::size_t got = 0;
  check(channel.kind == ChannelKind::disk_file
            ? host::read_file_at(channel.file, channel.position, channel.buffer, got)
            : host::read_file(channel.file, channel.buffer, got),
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

// The first `byte` in [p, end), or end. Lines are short: looking a word at a time before
// calling memchr saves most of a call per line in a long register scan.
const std::uint8_t* find_byte(const std::uint8_t* p, const std::uint8_t* end, std::uint8_t byte) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t highs = 0x8080808080808080u;
    const std::uint64_t pattern = ones * byte;
    for (int words = 0; words < 4 && end - p >= 8; ++words, p += 8) {
      std::uint64_t word;
      std::memcpy(&word, p, sizeof word);
      const std::uint64_t x = word ^ pattern;
      // The lowest flagged byte is exact: a false flag can only stand above a true one.
      if (const std::uint64_t found = (x - ones) & ~x & highs) {
        return p + std::countr_zero(found) / 8;
      }
    }
  }
  const void* found = std::memchr(p, byte, static_cast<std::size_t>(end - p));
  return found ? static_cast<const std::uint8_t*>(found) : end;
}

// The end of the unread run of plain line bytes in the buffer: up to the line end or Ctrl-Z.
// A Unix text file holds no CR, and in a DOS one an LF is data.
std::size_t plain_run_end(const Channel& channel) {
  const std::uint8_t* begin = channel.buffer.data() + channel.index;
  const std::uint8_t* end = channel.buffer.data() + channel.ctrl_z_at;
  return channel.index +
         static_cast<std::size_t>(find_byte(begin, end, channel.unix_text ? lf : cr) - begin);
}

// Whether two lines are equal; most register lines differ from the number in their first bytes.
bool same_line(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a.size() >= 8) {
    std::uint64_t first_a;
    std::uint64_t first_b;
    std::memcpy(&first_a, a.data(), sizeof first_a);
    std::memcpy(&first_b, b.data(), sizeof first_b);
    if (first_a != first_b) return false;
  }
  return a == b;
}

// Writes the bytes at the channel's position; the run-time error number of a failure, or 0.
std::int16_t put_bytes(Channel& channel, std::string_view bytes) {
  if (bytes.empty()) return 0;
  const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                           bytes.size());
  std::size_t written = 0;
  const DosError error = channel.kind == ChannelKind::disk_file
                             ? host::write_file_at(channel.file, channel.position, data, written)
                             : host::write_file(channel.file, data, written);
  channel.position += written;
  if (error != DosError::none) return runtime_error_number(error);
  if (written < bytes.size()) return channel.kind == ChannelKind::device ? 57 : 61;
  return 0;
}

void write_bytes(Channel& channel, std::string_view bytes, const Site& site) {
  if (const std::int16_t failure = put_bytes(channel, bytes); failure != 0)
    runtime_error(failure, site);
}

// Where the append rule puts the next line: at the first Ctrl-Z of the file's last 256 bytes, or
// at its end; the bytes from there to the end, which the line overwrites; and whether the text
// before it ends with a line end.
struct AppendPlace {
  std::uint64_t position = 0;
  std::string overwrites;
  bool last_line_ended = true;
};

DosError find_append_place(Channel& channel, AppendPlace& place) {
  std::uint64_t size = 0;
  if (const DosError error = host::file_size(channel.file, size); error != DosError::none)
    return error;
  // Two bytes before the scanned ones tell whether the text before a Ctrl-Z at their start ends.
  const std::uint64_t scan_start = size > append_scan_back ? size - append_scan_back : 0;
  const std::uint64_t read_start = scan_start - std::min<std::uint64_t>(scan_start, 2);
  std::array<std::uint8_t, append_scan_back + 2> tail;
  std::size_t got = 0;
  if (const DosError error = host::read_file_at(channel.file, read_start,
                                                std::span(tail).first(size - read_start), got);
      error != DosError::none) {
    return error;
  }
  const std::size_t scan_from = std::min<std::size_t>(scan_start - read_start, got);
  const void* z = std::memchr(tail.data() + scan_from, ctrl_z, got - scan_from);
  const std::size_t at = z ? static_cast<const std::uint8_t*>(z) - tail.data() : got;
  place.position = read_start + at;
  place.overwrites.assign(reinterpret_cast<const char*>(tail.data()) + at, got - at);
  // CR ends a line, with or without its LF; an LF alone is data.
  const int previous = at >= 1 ? tail[at - 1] : -1;
  place.last_line_ended =
      place.position == 0 || previous == cr || (previous == lf && at >= 2 && tail[at - 2] == cr);
  return DosError::none;
}

// Puts the file back as it was before a line that could not be written whole.
void take_back_line(Channel& channel, const AppendPlace& place) {
  channel.position = place.position;
  if (host::truncate_file(channel.file, place.position + place.overwrites.size()) !=
          DosError::none ||
      place.overwrites.empty()) {
    return;
  }
  std::size_t written = 0;
  host::write_file_at(
      channel.file, place.position,
      {reinterpret_cast<const std::uint8_t*>(place.overwrites.data()), place.overwrites.size()},
      written);
}

// Writes the line under way and its line end in one write, under the lock, where the append rule
// puts it. A last line that a killed writer or an editor left without its line end gets one first,
// so that the new line never joins it. A line that cannot be written whole is taken out again.
std::int16_t append_line(Channel& channel) {
  if (channel.lock_per_line) {
    if (const DosError error = host::lock_file(channel.file, append_lock_wait);
        error != DosError::none) {
      channel.pending_line.clear();
      return runtime_error_number(error);
    }
  }
  AppendPlace place;
  std::int16_t failure = 0;
  if (const DosError error = find_append_place(channel, place); error != DosError::none) {
    failure = runtime_error_number(error);
  } else {
    std::string line = place.last_line_ended ? "" : "\r\n";
    line += channel.pending_line;
    line += "\r\n";
    channel.position = place.position;
    failure = put_bytes(channel, line);
    if (failure != 0) take_back_line(channel, place);
  }
  channel.pending_line.clear();
  if (channel.lock_per_line) {
    if (const DosError error = host::unlock_file(channel.file);
        error != DosError::none && failure == 0) {
      failure = runtime_error_number(error);
    }
  }
  return failure;
}

struct NextLine {
  enum Outcome { found_line, too_long, nothing_left } outcome;
  std::string_view line;  // valid until the channel reads on
};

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

// The first occurrence of `needle` (not empty) in [p, end), or nullptr.
const std::uint8_t* find_bytes(const std::uint8_t* p, const std::uint8_t* end,
                               std::string_view needle) {
#if defined(__GLIBC__) || defined(__APPLE__) || defined(__FreeBSD__)
  return static_cast<const std::uint8_t*>(
      memmem(p, static_cast<std::size_t>(end - p), needle.data(), needle.size()));
#else
  const std::string_view haystack(reinterpret_cast<const char*>(p), end - p);
  const std::size_t at = haystack.find(needle);
  return at == std::string_view::npos ? nullptr : p + at;
#endif
}

// The search of search_lines over the lines that end inside the buffer, all at once: an
// occurrence of `wanted` is a line when a line start stands before it and a line end after it.
// False, with nothing consumed, where the lines must be read one by one instead.
bool search_buffered_lines(Channel& channel, std::string_view wanted, LineSearch& search) {
  const char line_end = channel.unix_text ? lf : cr;
  if (channel.lf_half || wanted.empty() || wanted.find(line_end) != std::string_view::npos ||
      wanted.find(static_cast<char>(ctrl_z)) != std::string_view::npos) {
    return false;
  }
  const std::uint8_t* const first = channel.buffer.data() + channel.index;  // a line start
  const std::uint8_t* const end = channel.buffer.data() + channel.ctrl_z_at;
  const std::uint8_t* const block_end = channel.buffer.data() + channel.count;
  auto previous_line_end = [&](const std::uint8_t* q) {
    while (q > first && q[-1] != line_end) --q;
    return q > first ? q - 1 : nullptr;
  };

  // The last line end whose line is settled: a CR that is the block's last byte may still get
  // its LF from the next block.
  const std::uint8_t* stop = previous_line_end(end);
  if (stop != nullptr && !channel.unix_text && stop + 1 == block_end)
    stop = previous_line_end(stop);
  if (stop == nullptr) return true;
  const std::uint8_t* region_end = stop + 1;
  if (!channel.unix_text && region_end < block_end && *region_end == lf) ++region_end;

  const std::uint8_t* const before_last = previous_line_end(stop);
  const std::uint8_t* last = before_last == nullptr ? first : before_last + 1;
  if (!channel.unix_text && last != first && last < stop && *last == lf) ++last;
  if (static_cast<std::size_t>(stop - last) > max_text_length) return false;

  for (const std::uint8_t* p = first; (p = find_bytes(p, region_end, wanted)) != nullptr; ++p) {
    const std::uint8_t* const after = p + wanted.size();
    // In DOS text the LF right after a CR belongs to that line end, not to the next line.
    const bool starts_line = p == first || (p[-1] == line_end && (channel.unix_text || *p != lf)) ||
                             (!channel.unix_text && p[-1] == lf && p - 1 > first && p[-2] == cr);
    if (starts_line && after < region_end && *after == line_end) {
      search.found = true;
      break;
    }
  }
  search.last_line.assign(reinterpret_cast<const char*>(last),
                          static_cast<std::size_t>(stop - last));
  search.any_line = true;
  channel.index = static_cast<std::size_t>(region_end - channel.buffer.data());
  return true;
}

void add_channel(std::int16_t number, Channel channel) {
  channels().emplace(number, std::move(channel));
}

}  // namespace

void open_input(std::int16_t channel_number, std::string_view name, TextInput text,
                const Site& site) {
  Channel channel = open_common(channel_number, name, ChannelMode::input, 0, site);
  channel.buffer.resize(input_block);
  if (channel.kind == ChannelKind::disk_file) {
    channel.unix_text = text == TextInput::accept_unix && !file_holds_cr(channel, site);
    refill(channel, site);
  }
  add_channel(channel_number, std::move(channel));
}

void open_output(std::int16_t channel_number, std::string_view name, LineEnd line_end,
                 const Site& site) {
  Channel channel = open_common(channel_number, name, ChannelMode::output, 0, site);
  // Cutting a file that another channel has open would take away what that channel has still to
  // read, and a copy from such a file into itself would never end.
  if (channel.kind == ChannelKind::disk_file) {
    for (const auto& [number, other] : channels()) {
      if (other.kind == ChannelKind::disk_file && host::same_file(other.file, channel.file))
        fail(DosError::sharing_violation, site);
    }
    check(host::truncate_file(channel.file, 0), site);
  }
  channel.unix_line_end = line_end == LineEnd::unix;
  add_channel(channel_number, std::move(channel));
}

void open_append(std::int16_t channel_number, std::string_view name, AppendLock lock,
                 const Site& site) {
  Channel channel = open_common(channel_number, name, ChannelMode::append, 0, site);
  if (channel.kind == ChannelKind::device) runtime_error(54, site);
  channel.lock_per_line = lock == AppendLock::per_line;
  if (!channel.lock_per_line) check(host::lock_file(channel.file, append_lock_wait), site);
  add_channel(channel_number, std::move(channel));
}

Text open_scratch_output(std::int16_t channel_number, std::string_view directory,
                         std::string_view stem, std::string_view extension, LineEnd line_end,
                         const Site& site) {
  if (channels().contains(channel_number)) runtime_error(55, site);
  // The host cuts a name at a NUL byte, and the cut name is not a scratch file's.
  if (directory.find('\0') != std::string_view::npos) runtime_error(64, site);
  std::random_device numbers;
  // A name that is taken (by a planted file, another run's scratch file, or the very file the
  // name is cut to) is passed over for another number; only names that all stay taken fail.
  DosError error = DosError::file_exists;
  for (int attempt = 0; attempt < scratch_name_attempts && error == DosError::file_exists;
       ++attempt) {
    char digits[scratch_digits + 1];
    std::snprintf(digits, sizeof digits, "%0*X", scratch_digits,
                  static_cast<unsigned>(numbers() % (1u << (4 * scratch_digits))));
    const std::string name =
        std::string(directory) + std::string(stem) + digits + std::string(extension);
    if (device_of(checked_name(name, ChannelMode::output, site)) != nullptr)
      runtime_error(64, site);
    Channel channel;
    channel.mode = ChannelMode::output;
    error = host::create_new_file(name, channel.file);
    if (error != DosError::none) continue;
    channel.name = name;
    channel.unix_line_end = line_end == LineEnd::unix;
    add_channel(channel_number, std::move(channel));
    return Text(name);
  }
  fail(error, site);
}

void open_record_file(std::int16_t channel_number, std::string_view name,
                      std::int16_t record_length, const Site& site) {
  Channel channel = open_common(channel_number, name, ChannelMode::record, record_length, site);
  channel.record_length = static_cast<std::uint16_t>(record_length);
  add_channel(channel_number, std::move(channel));
}

Text read_line(std::int16_t channel_number, const Site& site) {
  Channel& channel = input_channel(channel_number, site);
  Text storage;
  const NextLine next = next_line(channel, storage, site);
  if (next.outcome == NextLine::nothing_left) runtime_error(62, site);
  if (next.outcome == NextLine::too_long) runtime_error(15, site);
  return Text(next.line);
}

LineSearch search_lines(std::int16_t channel_number, std::string_view wanted, const Site& site) {
  Channel& channel = input_channel(channel_number, site);
  LineSearch search;
  Text storage;
  while (true) {
    if (channel.index < channel.count) search_buffered_lines(channel, wanted, search);
    // One line by the general rules: across blocks, up to Ctrl-Z or the end, or all of them
    // where the buffered search does not apply.
    const NextLine next = next_line(channel, storage, site);
    if (next.outcome == NextLine::nothing_left) break;
    if (next.outcome == NextLine::too_long) continue;
    search.any_line = true;
    search.last_line.assign(next.line);
    if (same_line(next.line, wanted)) search.found = true;
  }
  return search;
}

Number read_number(std::int16_t channel_number, const Site& site) {
  Channel& channel = input_channel(channel_number, site);
  while (peek_byte(channel, site) == blank) advance(channel);
  int byte = peek_byte(channel, site);
  if (byte == end_of_data || byte == ctrl_z) runtime_error(62, site);

  std::string field;
  while (field.size() < number_field_limit) {
    byte = peek_byte(channel, site);
    if (byte == end_of_data || byte == ctrl_z) break;
    if (byte == comma) {
      advance(channel);
      break;
    }
    if (byte == cr) {
      consume_line_end(channel, site);
      break;
    }
    if (byte == blank) {
      advance(channel);
      for (byte = peek_byte(channel, site); byte == blank || byte == tab || byte == lf;
           byte = peek_byte(channel, site)) {
        advance(channel);
      }
      if (byte == comma) advance(channel);
      if (byte == cr) consume_line_end(channel, site);
      break;
    }
    advance(channel);
    if (byte != tab && byte != lf) field.push_back(static_cast<char>(byte));
  }
  return text_to_number(field);
}

void write_text(std::int16_t channel_number, std::string_view text, const Site& site) {
  Channel& channel = writing_channel(channel_number, site);
  if (channel.mode == ChannelMode::append) {
    channel.pending_line.append(text);
  } else {
    write_bytes(channel, text, site);
  }
}

void end_line(std::int16_t channel_number, const Site& site) {
  Channel& channel = writing_channel(channel_number, site);
  if (channel.mode == ChannelMode::output)
    return write_bytes(channel, channel.unix_line_end ? "\n" : "\r\n", site);
  if (const std::int16_t failure = append_line(channel); failure != 0) runtime_error(failure, site);
}

bool at_end(std::int16_t channel_number, const Site& site) {
  Channel& channel = open_channel(channel_number, site);
  switch (channel.mode) {
    case ChannelMode::record:
      return channel.short_read;
    case ChannelMode::output:
    case ChannelMode::append:
      runtime_error(54, site);
    case ChannelMode::input:
      break;
  }
  const int byte = peek_byte(channel, site);
  return byte == end_of_data || byte == ctrl_z;
}

void close_channel(std::int16_t channel_number, const Site& site) {
  const auto found = channels().find(channel_number);
  if (found == channels().end()) return;
  const DosError error = close_host_channel(found->second);
  channels().erase(found);
  check(error, site);
}

bool reads_unix_text(std::int16_t channel_number, const Site& site) {
  return input_channel(channel_number, site).unix_text;
}

std::uint64_t input_offset(std::int16_t channel_number, const Site& site) {
  const Channel& channel = input_channel(channel_number, site);
  return channel.position + channel.index;
}

void seek_input(std::int16_t channel_number, std::uint64_t offset, const Site& site) {
  Channel& channel = input_channel(channel_number, site);
  if (channel.kind == ChannelKind::device) runtime_error(54, site);
  channel.position = offset;
  channel.index = 0;
  channel.count = 0;  // the next read fetches the file's bytes from there afresh
  channel.ctrl_z_at = 0;
  channel.lf_half = false;
}

void hold_appends(std::int16_t channel_number, const Site& site) {
  Channel& channel = input_channel(channel_number, site);
  check(host::lock_file(channel.file, append_lock_wait, host::LockKind::shared), site);
}

void release_appends(std::int16_t channel_number, const Site& site) {
  check(host::unlock_file(input_channel(channel_number, site).file), site);
}

void flush_channel(std::int16_t channel_number, const Site& site) {
  check(host::flush_file(writing_channel(channel_number, site).file), site);
}

void read_record(std::int16_t channel_number, std::int32_t record_number,
                 std::span<std::uint8_t> destination, const Site& site) {
  Channel& channel = open_channel(channel_number, site);
  if (channel.mode != ChannelMode::record) runtime_error(54, site);
  channel.current_record = record_number;
  const std::uint64_t end = static_cast<std::uint64_t>(record_number) * channel.record_length;
  if (record_number < 1 || end > 0xFFFFFFFFu) runtime_error(63, site);
  check(host::seek_file(channel.file, end - channel.record_length), site);
  if (destination.size() > channel.record_length) runtime_error(59, site);

  channel.short_read = false;
  std::size_t filled = 0;
  while (filled < destination.size()) {
    std::size_t got = 0;
    check(host::read_file(channel.file, destination.subspan(filled), got), site);
    if (got == 0) break;
    filled += got;
  }
  if (filled < destination.size()) {
    std::fill(destination.begin() + static_cast<std::ptrdiff_t>(filled), destination.end(), 0);
    channel.short_read = true;
  }
}

}  // namespace ploven
