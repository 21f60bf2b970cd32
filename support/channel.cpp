// Closing the channels of the table.
#include "support/channel.h"

namespace ploven {

DosError take_back_line(Channel& channel) {
  channel.position = channel.line_start;
  if (const DosError error =
          host::truncate_file(channel.file, channel.line_start + channel.line_overwrites.size());
      error != DosError::none || channel.line_overwrites.empty()) {
    return error;
  }
  std::size_t written = 0;
  return host::write_file_at(channel.file, channel.line_start,
                             {reinterpret_cast<const std::uint8_t*>(channel.line_overwrites.data()),
                              channel.line_overwrites.size()},
                             written);
}

DosError close_host_channel(Channel& channel) {
  // An output file ends where its last write ended.
  if (channel.mode == ChannelMode::output && channel.kind == ChannelKind::disk_file) {
    if (const DosError error = host::truncate_file(channel.file, channel.position);
        error != DosError::none) {
      return error;
    }
  }
  // The other writers of a shared file would go on from the middle of the line.
  if (channel.mode == ChannelMode::append && channel.position != channel.line_start) {
    if (const DosError error = take_back_line(channel); error != DosError::none) return error;
  }
  return host::close_file(channel.file);
}

void ChannelTable::close_all() {
  while (!open.empty()) {
    auto first = open.begin();
    const DosError error = close_host_channel(first->second);
    open.erase(first);  // the handle closes itself on a failure
    if (error != DosError::none) break;
  }
}

}  // namespace ploven
