// Closing the channels of the table.
#include "support/channel.h"

namespace ploven {

DosError close_host_channel(Channel& channel) {
  // An output file ends where its last write ended.
  if (channel.mode == ChannelMode::output && channel.kind == ChannelKind::disk_file) {
    if (const DosError error = host::truncate_file(channel.file, channel.position);
        error != DosError::none) {
      return error;
    }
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
