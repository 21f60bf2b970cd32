// Numbered file channels: the opens, DOS text lines and numbers, records, rename and delete.
#include "support/textfile.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>

#include "support/dos_name.h"
#include "support/host.h"
#include "support/process_frame.h"

namespace ploven {
namespace {

// Reading in larger blocks than DOS's 128 bytes changes no result on a file that nobody else
// writes meanwhile; it only makes long files (the register) quick to scan.
constexpr std::size_t input_block = 64 * 1024;
constexpr std::size_t open_name_limit = 255;
constexpr std::size_t delete_name_limit = 256;
constexpr std::size_t rename_name_limit = 127;
constexpr std::size_t number_field_limit = 255;
constexpr std::uint64_t append_scan_back = 256;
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

[[noreturn]] void fail(DosError error, const Site& site) {
  runtime_error(runtime_error_number(error), site);
}

void check(DosError error, const Site& site) {
  if (error != DosError::none) fail(error, site);
}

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

// Open steps common to all modes: the name checks, the channel check, then the file or device.
Channel open_common(std::int16_t number, std::string_view name, ChannelMode mode,
                    std::int16_t record_length, const Site& site) {
  name = name.substr(0, std::min(name.size(), open_name_limit));
  const std::string upper = ascii_upper(name);
  if (name.empty() || has_wildcard(name)) runtime_error(64, site);
  if (mode == ChannelMode::record && record_length < 1) runtime_error(5, site);
  if (channels().contains(number)) runtime_error(55, site);

  Channel channel;
  channel.mode = mode;
  const host::Access access = access_of(mode);
  const host::Share share =
      mode == ChannelMode::record ? host::Share::deny_none : host::Share::compatibility;
  const auto device =
      std::find_if(device_prefixes.begin(), device_prefixes.end(),
                   [&](std::string_view prefix) { return upper.starts_with(prefix); });
  if (device != device_prefixes.end()) {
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
    check(host::seek_file(channel.file, offset), site);
    std::size_t got = 0;
    check(host::read_file(channel.file, block, got), site);
    if (got == 0) return false;
    if (std::memchr(block.data(), cr, got) != nullptr) return true;
  }
}

// The next block of input; false at the physical end of the data.
bool refill(Channel& channel, const Site& site) {
  channel.position += channel.index;
  channel.index = 0;
  channel.count = 0;
  if (channel.kind == ChannelKind::disk_file)
    check(host::seek_file(channel.file, channel.position), site);
  std::size_t got = 0;
  check(host::read_file(channel.file, channel.buffer, got), site);
  channel.count = got;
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

// The end of the unread run of plain line bytes in the buffer.
std::size_t plain_run_end(const Channel& channel) {
  const std::uint8_t* begin = channel.buffer.data() + channel.index;
  const std::size_t length = channel.count - channel.index;
  const void* stop = std::memchr(begin, cr, length);
  std::size_t run = stop ? static_cast<const std::uint8_t*>(stop) - begin : length;
  if (const void* z = std::memchr(begin, ctrl_z, run))
    run = static_cast<const std::uint8_t*>(z) - begin;
  if (channel.unix_text) {
    if (const void* l = std::memchr(begin, lf, run))
      run = static_cast<const std::uint8_t*>(l) - begin;
  }
  return channel.index + run;
}

void write_bytes(Channel& channel, std::string_view bytes, const Site& site) {
  if (bytes.empty()) return;
  std::size_t written = 0;
  const DosError error = host::write_file(
      channel.file, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, written);
  channel.position += written;
  check(error, site);
  if (written < bytes.size()) runtime_error(channel.kind == ChannelKind::device ? 57 : 61, site);
}

// The append rule: writing starts at the first Ctrl-Z of the file's last 256 bytes, or at its end.
std::uint64_t append_position(Channel& channel, const Site& site) {
  std::uint64_t size = 0;
  check(host::file_size(channel.file, size), site);
  const std::uint64_t start = size > append_scan_back ? size - append_scan_back : 0;
  std::vector<std::uint8_t> tail(size - start);
  check(host::seek_file(channel.file, start), site);
  std::size_t got = 0;
  check(host::read_file(channel.file, tail, got), site);
  const void* z = std::memchr(tail.data(), ctrl_z, got);
  return z ? start + (static_cast<const std::uint8_t*>(z) - tail.data()) : size;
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
  if (channel.kind == ChannelKind::disk_file) {
    check(host::seek_file(channel.file, 0), site);
    check(host::truncate_file(channel.file, 0), site);
  }
  channel.unix_line_end = line_end == LineEnd::unix;
  add_channel(channel_number, std::move(channel));
}

void open_append(std::int16_t channel_number, std::string_view name, const Site& site) {
  Channel channel = open_common(channel_number, name, ChannelMode::append, 0, site);
  if (channel.kind == ChannelKind::device) runtime_error(54, site);
  check(host::lock_file(channel.file, append_lock_wait), site);
  channel.position = append_position(channel, site);
  check(host::seek_file(channel.file, channel.position), site);
  add_channel(channel_number, std::move(channel));
}

void open_record_file(std::int16_t channel_number, std::string_view name,
                      std::int16_t record_length, const Site& site) {
  Channel channel = open_common(channel_number, name, ChannelMode::record, record_length, site);
  channel.record_length = static_cast<std::uint16_t>(record_length);
  add_channel(channel_number, std::move(channel));
}

Text read_line(std::int16_t channel_number, const Site& site) {
  Channel& channel = input_channel(channel_number, site);
  Text line;
  bool collected = false;
  bool too_long = false;
  while (true) {
    if (channel.index >= channel.count && !refill(channel, site)) break;
    const std::size_t run_end = plain_run_end(channel);
    const std::size_t run = run_end - channel.index;
    if (run > 0) {
      collected = true;
      if (too_long || line.size() + run > max_text_length) {
        too_long = true;  // the rest of the line is skipped, so that reading goes on after it
      } else {
        line.append(reinterpret_cast<const char*>(channel.buffer.data() + channel.index), run);
      }
      channel.index = run_end;
    }
    if (channel.index == channel.count) continue;
    if (peek_byte(channel, site) == ctrl_z) break;
    consume_line_end(channel, site);
    collected = true;
    break;
  }
  if (!collected) runtime_error(62, site);
  if (too_long) runtime_error(15, site);
  return line;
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
  write_bytes(writing_channel(channel_number, site), text, site);
}

void end_line(std::int16_t channel_number, const Site& site) {
  Channel& channel = writing_channel(channel_number, site);
  write_bytes(channel, channel.unix_line_end ? "\n" : "\r\n", site);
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
  channel.lf_half = false;
}

void flush_channel(std::int16_t channel_number, const Site& site) {
  check(host::flush_file(writing_channel(channel_number, site).file), site);
}

void rename_file(std::string_view old_name, std::string_view new_name, const Site& site) {
  for (const std::string_view name : {new_name, old_name}) {
    if (name.size() > rename_name_limit || has_wildcard(name)) runtime_error(64, site);
  }
  std::string old_path;
  bool exists = false;
  if (old_name.empty() || host::resolve_name(old_name, old_path, exists) != DosError::none ||
      !exists) {
    runtime_error(53, site);
  }
  const DosError error =
      new_name.empty() ? DosError::path_not_found : host::rename_entry(old_name, new_name);
  if (error == DosError::access_denied) runtime_error(58, site);
  check(error, site);
}

void replace_file(std::string_view from, std::string_view to, const Site& site) {
  for (const std::string_view name : {from, to}) {
    if (name.empty() || name.size() > open_name_limit || has_wildcard(name))
      runtime_error(64, site);
  }
  check(host::replace_entry(from, to), site);
}

void delete_file(std::string_view name, const Site& site) {
  if (name.empty()) runtime_error(5, site);
  std::string pattern(name.substr(0, std::min(name.size(), delete_name_limit)));
  if (pattern.ends_with(':') || pattern.ends_with('\\') || pattern.ends_with('/')) pattern += "*.*";

  std::vector<std::string> found;
  const DosError error = host::find_files(pattern, host::FindKind::normal, found);
  if (error == DosError::no_more_files || error == DosError::file_not_found)
    runtime_error(53, site);
  check(error, site);
  if (found.empty()) runtime_error(53, site);

  const std::size_t directory_end = pattern.find_last_of("\\/:");
  const std::string directory =
      directory_end == std::string::npos ? std::string() : pattern.substr(0, directory_end + 1);
  for (const std::string& entry : found) check(host::delete_entry(directory + entry), site);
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
