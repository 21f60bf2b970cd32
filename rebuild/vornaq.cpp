// vornaq: rebuilds the register PLOVEN.DAT from the call log; every number of the log that the
// register does not hold yet is appended to it. The first failing operation stops the tool.
#include <cstdint>
#include <optional>
#include <string_view>

#include "log/call_log.h"
#include "log/shared_names.h"
#include "rebuild/key_batch.h"
#include "rebuild/key_lookahead.h"
#include "rebuild/line_set.h"
#include "rebuild/log_head_forecast.h"
#include "rebuild/log_line_key.h"
#include "rebuild/new_numbers_forecast.h"
#include "rebuild/rebuild_config.h"
#include "rebuild/register_view.h"
#include "rebuild/removal_list.h"
#include "support/channels/textfile.h"
#include "support/run/owner_work.h"
#include "support/run/runtime.h"
#include "support/values/text.h"

namespace {

using namespace ploven;

constexpr std::string_view banner = "VORNAQ VERSION 1.1 BY ORTELLAN";
constexpr std::string_view usage =
    "Usage: vornaq\n"
    "Rebuilds the register PLOVEN.DAT in the current directory from the call log that line 3\n"
    "of PLOVEN.CFG there names: every number of the log that the register does not hold yet is\n"
    "appended. See vornaq(1).\n";

// PLOVEN.CFG and then the call log; the register read; the appends to the register.
constexpr std::int16_t log_channel = 1;
constexpr std::int16_t register_channel = 2;
constexpr std::int16_t append_channel = 3;

// The next line of the call log, which doors append to meanwhile. A line that the end of the data
// ended, or a CR that no LF followed yet, may be one that a door is still writing; the rest of it
// would be read as a line of its own. Such a line is read again while the doors' appends are held
// off, as far as they had written it. The line is read in place and stays valid until the next
// read; `storage` holds one that spans two blocks. None at the end of the log.
std::optional<std::string_view> next_log_line(PlacedLineReader& log, Text& storage) {
  const std::optional<PlacedLine> line = log.next(storage);
  if (!line) return std::nullopt;
  if (line->end >= line->start + line->text.size() + 2) return line->text;
  hold_appends(log_channel);
  seek_input(log_channel, line->start);
  const std::string_view whole = read_line_in_place(log_channel, storage);
  release_appends(log_channel);
  return whole;
}

// The view counts the removed numbers as held before it takes the first key: room for them and
// for the forecast's new numbers is made at once, from a look at the log's head, so that the
// set does not grow with all of them in it. Whether there are any.
bool make_room_ahead_for_removed_numbers(RegisterView& view, const RemovalList& removed) {
  const std::size_t listed = removed.numbers_expected();
  if (listed == 0) return false;
  const std::size_t new_numbers = forecast_from_log_head(log_channel, view);
  if (view.is_open()) view.make_room(new_numbers + listed);
  return true;
}

[[noreturn]] void rebuild_register() {
  const Text log_path = read_log_path(log_channel);
  open_input(log_channel, log_path);
  RegisterView register_view(register_channel, register_file_name_only);
  RemovalList removed(removal_list_name);
  KeyBatch new_keys(register_view, removed, append_channel, register_file_name_only);
  KeyLookahead next_keys(register_view, new_keys);
  // A run-time error stop writes the keys of the lines read before it, then shows its message.
  set_before_stop([&] {
    next_keys.pass_all();
    new_keys.write();
  });
  // The register's set makes room for the new numbers that the forecast expects of the log: it
  // grows at most once more then, as a rule, instead of at every doubling on the way, each of
  // which moves all it holds. The forecast comes from the log's first two stretches as they are
  // read, or before, with the removed numbers' room.
  NewNumbersWatch new_numbers(input_file_size(log_channel));
  if (make_room_ahead_for_removed_numbers(register_view, removed)) new_numbers.forgo();
  Text line_storage;
  LogLineKeyRoom key_room;
  auto take_line = [&](std::string_view line) {
    if (const std::optional<LineKey> key = log_line_key(line, key_room)) next_keys.take(*key);
    new_keys.tick();
  };
  PlacedLineReader log(log_channel);
  while (true) {
    log.take_buffered_lines([&](const PlacedLine& line) { take_line(line.text); });
    if (!new_numbers.done() && register_view.is_open()) {
      if (const auto count = new_numbers.at(input_offset(log_channel), new_keys.claimed()))
        register_view.make_room(*count);
    }
    const std::optional<std::string_view> line = next_log_line(log, line_storage);
    if (!line) break;
    take_line(*line);
  }
  next_keys.pass_all();
  new_keys.write();
  close_channel(log_channel);
  close_channel(append_channel);
  stop_program(0);
}

// Run by root, vornaq works as the owner of the directory it rebuilds in, or not at all: the
// configuration and the register there are that user's to point anywhere.
void work_as_directory_owner() {
  std::string reason;
  if (work_as_owner_of(".", reason)) return;
  write_console(reason);
  console_line_end();
  runtime_error(errors::path_file_access_error, Site::current());
}

}  // namespace

int main(int argc, char** argv) {
  start_program(argc, argv);
  answer_help_or_version("vornaq", usage);
  write_console(banner);
  console_line_end();
  work_as_directory_owner();
  rebuild_register();
}
