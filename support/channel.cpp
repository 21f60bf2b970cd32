// Closing the channels of the table.
#include "support/channel.h"

#include "support/process_frame.h"
#include "support/runtime.h"

namespace ploven {

// Lookups and additions share this one map in the process frame; as a std::map, it keeps a
// returned Channel reference valid until that entry itself is erased.
std::map<std::int16_t, Channel>& open_channels() { return process_frame().channels.open; }

Channel& open_channel(std::int16_t number, const Site& site) {
  const auto found = open_channels().find(number);
  if (found == open_channels().end()) runtime_error(errors::bad_channel, site);
  return found->second;
}

Channel& input_channel(std::int16_t number, const Site& site) {
  Channel& channel = open_channel(number, site);
  if (channel.mode != ChannelMode::input) runtime_error(errors::bad_file_mode, site);
  return channel;
}

// The lookup comes first, so a number that is not open fails with bad_channel before its mode is
// looked at.
Channel& writing_channel(std::int16_t number, const Site& site) {
  Channel& channel = open_channel(number, site);
  if (channel.mode != ChannelMode::output && channel.mode != ChannelMode::append) {
    runtime_error(errors::bad_file_mode, site);
  }
  return channel;
}

void add_channel(std::int16_t number, Channel channel) {
  // emplace leaves an entry already under this number as it is and drops the new channel, so
  // callers check first that the number is free.
  open_channels().emplace(number, std::move(channel));
}

DosError close_host_channel(Channel& channel) {
  // An output file ends where its last write ended.
  if (channel.mode == ChannelMode::output && channel.kind == ChannelKind::disk_file) {
    if (const DosError error = effects().truncate(channel, channel.position);
        error != DosError::none) {
      // Returns before the close; the handle is then left to the caller's erasing of the entry.
      return error;
    }
  }
  return effects().close(channel);
}

void ChannelTable::close_all() {
  while (!open.empty()) {
    auto first = open.begin();
    const DosError error = close_host_channel(first->second);
    // Erased before the error is looked at, so a failed channel leaves the table too, while higher
    // numbers stay in it.
    open.erase(first);  // the handle closes itself on a failure
    if (error != DosError::none) break;
  }
}

}  // namespace ploven
