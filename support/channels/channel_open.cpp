// Opening and closing channels: the name checks, the devices, files made when missing, scratch
// files made afresh, and the append lock of a channel held while it is open.
#include "support/channels/channel_open.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <random>
#include <string>

#include "support/channels/dos_failure.h"
#include "support/channels/effects.h"
#include "support/channels/input_buffer.h"
#include "support/channels/run_files.h"
#include "support/host/host.h"
#include "support/values/dos_name.h"

namespace ploven {
namespace {

constexpr int scratch_name_attempts = 16;

constexpr std::array<std::string_view, 11> device_prefixes = {
    "NULL:", "KYBD:", "SCRN:", "CONS:", "LPT1:", "LPT2:",
    "LPT3:", "COM1:", "COM2:", "COM3:", "COM4:"};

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
    runtime_error(errors::bad_file_name, site);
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
  if (mode == ChannelMode::record && record_length < 1) runtime_error(errors::bad_argument, site);
  if (open_channels().contains(number)) runtime_error(errors::file_already_open, site);

  Channel channel;
  channel.state = mode_state(mode);
  const host::Access access = access_of(mode);
  const host::Share share =
      mode == ChannelMode::record ? host::Share::deny_none : host::Share::compatibility;
  if (const std::string_view* device = device_of(name)) {
    check_dos_call(host::open_device(*device, access, channel.file), site);
  } else if (mode == ChannelMode::input) {
    check_dos_call(effects().open_for_read(based_name(name), share, channel), site);
  } else {
    check_dos_call(effects().open_for_write(based_name(name), access, share, channel), site);
  }
  channel.kind =
      host::is_character_device(channel.file) ? ChannelKind::device : ChannelKind::disk_file;
  return channel;
}

}  // namespace

void open_input(std::int16_t channel_number, std::string_view name, TextInput text,
                const Site& site) {
  Channel channel = open_common(channel_number, name, ChannelMode::input, 0, site);
  InputState& input = input_state(channel, site);
  input.buffer = InputBlock::of_size(input_block_size);
  if (channel.kind == ChannelKind::disk_file) {
    input.leaves_out_cut_line = text == TextInput::dos;
    refill(channel, input, site);
    input.unix_text = text == TextInput::accept_unix && !file_holds_cr(channel, input, site);
  }
  add_channel(channel_number, std::move(channel));
}

void open_output(std::int16_t channel_number, std::string_view name, LineEnd line_end,
                 const Site& site) {
  Channel channel = open_common(channel_number, name, ChannelMode::output, 0, site);
  // Cutting a file that another channel has open would take away what that channel has still to
  // read, and a copy from such a file into itself would never end.
  if (channel.kind == ChannelKind::disk_file) {
    for (const auto& [number, other] : open_channels()) {
      if (other.kind == ChannelKind::disk_file && host::same_file(other.file, channel.file))
        raise_dos_failure(DosError::sharing_violation, site);
    }
    check_dos_call(effects().truncate(channel, 0), site);
  }
  output_state(channel, site).unix_line_end = line_end == LineEnd::unix;
  add_channel(channel_number, std::move(channel));
}

void open_append(std::int16_t channel_number, std::string_view name, AppendLock lock,
                 const Site& site) {
  Channel channel = open_common(channel_number, name, ChannelMode::append, 0, site);
  if (channel.kind == ChannelKind::device) runtime_error(errors::bad_file_mode, site);
  const bool lock_per_line = lock == AppendLock::per_line;
  append_state(channel, site).lock_per_line = lock_per_line;
  // Each lock makes sure that the file appended to is still the one the name names.
  channel.name = based_name(name);
  if (!lock_per_line) {
    bool reopened = false;
    check_dos_call(effects().lock_named(channel, append_lock_wait, reopened), site);
  }
  add_channel(channel_number, std::move(channel));
}

Text open_scratch_output(std::int16_t channel_number, std::string_view directory,
                         std::string_view stem, std::string_view extension, LineEnd line_end,
                         const Site& site) {
  if (open_channels().contains(channel_number)) runtime_error(errors::file_already_open, site);
  // The host cuts a name at a NUL byte, and the cut name is not a scratch file's.
  if (directory.find('\0') != std::string_view::npos) runtime_error(errors::bad_file_name, site);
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
      runtime_error(errors::bad_file_name, site);
    Channel channel;
    channel.state = OutputState{};
    const std::string host_name = based_name(name);
    error = effects().create_new(host_name, channel);
    if (error != DosError::none) continue;
    channel.name = host_name;
    output_state(channel, site).unix_line_end = line_end == LineEnd::unix;
    add_channel(channel_number, std::move(channel));
    return Text(name);
  }
  raise_dos_failure(error, site);
}

void open_record_file(std::int16_t channel_number, std::string_view name,
                      std::int16_t record_length, const Site& site) {
  Channel channel = open_common(channel_number, name, ChannelMode::record, record_length, site);
  record_state(channel, site).record_length = static_cast<std::uint16_t>(record_length);
  add_channel(channel_number, std::move(channel));
}

void close_channel(std::int16_t channel_number, const Site& site) {
  const auto found = open_channels().find(channel_number);
  if (found == open_channels().end()) return;
  const DosError error = close_host_channel(found->second);
  open_channels().erase(found);
  check_dos_call(error, site);
}

bool same_file(std::int16_t channel_number, std::int16_t other, const Site& site) {
  return host::same_file(open_channel(channel_number, site).file, open_channel(other, site).file);
}

}  // namespace ploven
