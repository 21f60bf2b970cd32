// Writing output and append channels: bytes written through at once, and appended lines that go
// into a shared file whole, under its lock, where the append rule puts them.
#include "support/channels/text_output.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "support/channels/cut_line.h"
#include "support/channels/dos_failure.h"
#include "support/channels/run_files.h"
#include "support/values/text_bytes.h"

namespace ploven {
namespace {

using namespace text_bytes;

constexpr std::uint64_t append_scan_back = 256;

// Writes the bytes at the channel's position; the run-time error number of a failure, or 0.
std::int16_t put_bytes(Channel& channel, std::string_view bytes) {
  if (bytes.empty()) return 0;
  const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                           bytes.size());
  std::size_t written = 0;
  const DosError error = effects().write_at(channel, channel.position, data, written);
  channel.position += written;
  if (error != DosError::none) return runtime_error_number(error);
  if (written < bytes.size())
    return channel.kind == ChannelKind::device ? errors::device_error : errors::disk_full;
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
  if (const DosError error = effects().size(channel, size); error != DosError::none) return error;
  // Two bytes before the scanned ones tell whether the text before a Ctrl-Z at their start ends.
  const std::uint64_t scan_start = size > append_scan_back ? size - append_scan_back : 0;
  const std::uint64_t read_start = scan_start - std::min<std::uint64_t>(scan_start, 2);
  std::array<std::uint8_t, append_scan_back + 2> tail;
  std::size_t got = 0;
  if (const DosError error =
          effects().read_at(channel, read_start, std::span(tail).first(size - read_start), got);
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

// Cuts off the cut line that a killed appender left at the file's end (cut_line.h), so that the
// next line starts where it started and joins nothing; the lock must be held. Nothing to cut
// where an append writes at a Ctrl-Z.
DosError cut_off_cut_line(Channel& channel, AppendPlace& place) {
  if (!place.overwrites.empty()) return DosError::none;
  std::uint64_t end = 0;
  if (const DosError error = whole_lines_end(channel, place.position, end);
      error != DosError::none || end == place.position) {
    return error;
  }
  if (const DosError error = effects().truncate(channel, end); error != DosError::none)
    return error;
  place.position = end;
  place.last_line_ended = true;
  return DosError::none;
}

// Puts the file back as it was before the lines of one write, keeping the first `kept` bytes of
// what was written: the whole lines that went in before a failure.
void take_back_lines(Channel& channel, const AppendPlace& place, std::size_t kept) {
  const std::uint64_t from = place.position + kept;
  channel.position = from;
  const std::uint64_t old_end = place.position + place.overwrites.size();
  if (effects().truncate(channel, std::max(from, old_end)) != DosError::none ||
      kept >= place.overwrites.size()) {
    return;
  }
  const std::string_view back = std::string_view(place.overwrites).substr(kept);
  std::size_t written = 0;
  effects().write_at(channel, from,
                     {reinterpret_cast<const std::uint8_t*>(back.data()), back.size()}, written);
}

// Writes whole lines (`lines`, each ended by its line end at the offsets `line_ends`) in one
// write where the append rule puts them; the lock must be held. A last line that a kill cut is
// cut off first; one that an editor (or a program before this version) left without its line end
// gets one first, so that no new line joins it. When the
// write cannot be made whole, the lines that went in whole stay and the rest is taken out again.
// `at` is where the write began.
std::int16_t put_lines(Channel& channel, std::string_view lines,
                       std::span<const std::size_t> line_ends, std::uint64_t& at) {
  AppendPlace place;
  if (const DosError error = find_append_place(channel, place); error != DosError::none)
    return runtime_error_number(error);
  if (const DosError error = cut_off_cut_line(channel, place); error != DosError::none)
    return runtime_error_number(error);
  at = place.position;
  const std::string_view line_end_first = place.last_line_ended ? "" : "\r\n";
  // One write all the same: the line end first goes before a copy of the lines.
  std::string with_line_end;
  if (!line_end_first.empty()) with_line_end.append(line_end_first).append(lines);
  channel.position = place.position;
  const std::int16_t failure = put_bytes(channel, line_end_first.empty() ? lines : with_line_end);
  if (failure != 0) {
    const std::size_t written = channel.position - place.position;
    std::size_t kept = 0;
    for (const std::size_t end : line_ends) {
      if (line_end_first.size() + end > written) break;
      kept = line_end_first.size() + end;
    }
    take_back_lines(channel, place, kept);
  }
  return failure;
}

// The lock of a channel that takes it for each line or batch; a channel that holds it while open
// has it already. Each time, the channel makes sure that the file is still the one its name names
// (host::lock_named_file); `reopened` tells whether it now appends to another file.
std::int16_t lock_for_lines(Channel& channel, const AppendState& append, bool* reopened = nullptr) {
  if (!append.lock_per_line) return 0;
  bool moved = false;
  const DosError error = effects().lock_named(channel, append_lock_wait, moved);
  if (reopened != nullptr) *reopened = moved;
  return error == DosError::none ? 0 : runtime_error_number(error);
}

// Lets the lock go again; a failure counts when nothing failed before it.
std::int16_t unlock_after_lines(Channel& channel, const AppendState& append, std::int16_t failure) {
  if (!append.lock_per_line) return failure;
  const DosError error = effects().unlock(channel);
  return error != DosError::none && failure == 0 ? runtime_error_number(error) : failure;
}

// Writes the line under way and its line end in one write, under the lock.
std::int16_t append_line(Channel& channel, AppendState& append) {
  std::string line = std::move(append.pending_line);
  append.pending_line.clear();
  if (const std::int16_t failure = lock_for_lines(channel, append); failure != 0) return failure;
  line += "\r\n";
  const std::size_t end = line.size();
  std::uint64_t at = 0;
  return unlock_after_lines(channel, append, put_lines(channel, line, {&end, 1}, at));
}

}  // namespace

void write_text(std::int16_t channel_number, std::string_view text, const Site& site) {
  Channel& channel = writing_channel(channel_number, site);
  if (channel.mode() == ChannelMode::append) {
    append_state(channel, site).pending_line.append(text);
  } else {
    write_bytes(channel, text, site);
  }
}

void end_line(std::int16_t channel_number, const Site& site) {
  Channel& channel = writing_channel(channel_number, site);
  if (channel.mode() == ChannelMode::output)
    return write_bytes(channel, output_state(channel, site).unix_line_end ? "\n" : "\r\n", site);
  AppendState& append = append_state(channel, site);
  if (append.batching) {
    append.batch += append.pending_line;
    append.batch += "\r\n";
    append.batch_line_ends.push_back(append.batch.size());
    append.pending_line.clear();
    return;
  }
  if (const std::int16_t failure = append_line(channel, append); failure != 0)
    runtime_error(failure, site);
}

void write_line(std::int16_t channel_number, std::string_view text, const Site& site) {
  Channel& channel = writing_channel(channel_number, site);
  if (channel.mode() != ChannelMode::output) {
    write_text(channel_number, text, site);
    return end_line(channel_number, site);
  }
  const std::string_view line_end = output_state(channel, site).unix_line_end ? "\n" : "\r\n";
  std::string line;
  line.reserve(text.size() + line_end.size());
  line.append(text);
  line.append(line_end);
  write_bytes(channel, line, site);
}

bool begin_append_batch(std::int16_t channel_number, const Site& site) {
  Channel& channel = writing_channel(channel_number, site);
  AppendState& append = append_state(channel, site);
  if (append.batching) runtime_error(errors::bad_file_mode, site);
  bool reopened = false;
  if (const std::int16_t failure = lock_for_lines(channel, append, &reopened); failure != 0)
    runtime_error(failure, site);
  append.batching = true;
  return reopened;
}

AppendedBytes end_append_batch(std::int16_t channel_number, const Site& site) {
  return end_append_batch(channel_number, {}, {}, site);
}

AppendedBytes end_append_batch(std::int16_t channel_number, std::string_view more_lines,
                               std::span<const std::size_t> more_line_ends, const Site& site) {
  Channel& channel = writing_channel(channel_number, site);
  AppendState& append = append_state(channel, site);
  if (!append.batching) runtime_error(errors::bad_file_mode, site);
  append.batching = false;
  std::string kept = std::exchange(append.batch, {});
  std::vector<std::size_t> kept_ends = std::exchange(append.batch_line_ends, {});
  // The lines given go in as they are when none were kept before them.
  std::string_view lines = more_lines;
  std::span<const std::size_t> line_ends = more_line_ends;
  if (!kept.empty()) {
    for (const std::size_t end : more_line_ends) kept_ends.push_back(kept.size() + end);
    kept.append(more_lines);
    lines = kept;
    line_ends = kept_ends;
  }
  AppendedBytes appended;
  std::int16_t failure = 0;
  if (!lines.empty()) {
    failure = put_lines(channel, lines, line_ends, appended.at);
    appended.length = channel.position - appended.at;
  }
  if (const std::int16_t last = unlock_after_lines(channel, append, failure); last != 0)
    runtime_error(last, site);
  return appended;
}

void hold_appends(std::int16_t channel_number, const Site& site) {
  Channel& channel = input_channel(channel_number, site);
  check_dos_call(effects().lock(channel, append_lock_wait, host::LockKind::shared), site);
}

void release_appends(std::int16_t channel_number, const Site& site) {
  check_dos_call(effects().unlock(input_channel(channel_number, site)), site);
}

}  // namespace ploven
