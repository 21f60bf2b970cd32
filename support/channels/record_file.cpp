// Reading a fixed-size record of a file that other programs share.
#include "support/channels/record_file.h"

#include <algorithm>

#include "support/channels/dos_failure.h"
#include "support/channels/run_files.h"

namespace ploven {

void read_record(std::int16_t channel_number, std::int32_t record_number,
                 std::span<std::uint8_t> destination, const Site& site) {
  Channel& channel = open_channel(channel_number, site);
  RecordState& record = record_state(channel, site);
  const std::uint64_t end = static_cast<std::uint64_t>(record_number) * record.record_length;
  if (record_number < 1 || end > 0xFFFFFFFFu) runtime_error(errors::bad_record_number, site);
  const std::uint64_t start = end - record.record_length;
  // A device reads from where it stands; a disk file is read at the record's offset.
  if (channel.kind == ChannelKind::device)
    check_dos_call(host::seek_file(channel.file, start), site);
  if (destination.size() > record.record_length) runtime_error(errors::bad_record_length, site);

  record.short_read = false;
  std::size_t filled = 0;
  while (filled < destination.size()) {
    std::size_t got = 0;
    // Through the run's effects: a record file is open for writing, and a recording may have
    // made it.
    check_dos_call(effects().read_at(channel, start + filled, destination.subspan(filled), got),
                   site);
    if (got == 0) break;
    filled += got;
  }
  if (filled < destination.size()) {
    std::fill(destination.begin() + static_cast<std::ptrdiff_t>(filled), destination.end(), 0);
    record.short_read = true;
  }
}

}  // namespace ploven
