// Reading a file's lines through the door's channels: the line rule is theirs, not spelt here.
#include "sysop/door_lines.h"

#include "support/run/door_frame.h"
#include "support/run/process_frame.h"
#include "support/run/runtime.h"

namespace ploven::sysop {
namespace {

constexpr std::int16_t channel = 4;  // none of the door's own

}  // namespace

DoorLines door_lines(const std::string& name, TextInput input) {
  DoorLines result;
  const DoorFrameScope frame;
  result.opened = step([&] { open_input(channel, name, input); });
  if (result.opened) {
    step([&] { result.unix_text = reads_unix_text(channel); });
    while (loop_test([&] { return !at_end(channel); })) {
      Text storage;
      std::string_view line;
      if (!step([&] { line = read_line_in_place(channel, storage); })) {
        result.too_long_at = result.count + 1;
        break;
      }
      ++result.count;
      if (line.find('\n') != std::string_view::npos) result.with_lf.push_back(result.count);
    }
    step([&] { close_channel(channel); });
  }
  return result;
}

}  // namespace ploven::sysop
