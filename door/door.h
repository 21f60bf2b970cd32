// The door's run: its values and its steps, from the start-up inputs to the exit code. The door
// plovchk runs it with the real effects; the sysop's tool runs it with a recording of them, to
// explain it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "support/run/run_context.h"
#include "support/values/text.h"

namespace ploven {

// The errorlevels the node's batch file tests.
inline constexpr std::int16_t exit_no_match = 0;
inline constexpr std::int16_t exit_already_verified = 90;
inline constexpr std::int16_t exit_verified = 100;

inline constexpr std::int16_t node_time_record_length = 42;

// The six lines of PLOVEN.CFG, in the order read_configuration reads them.
struct Config {
  Text batch_dir;
  Text register_dir;
  Text node_dir;
  Text log_path;
  Text verified_security;
  std::int16_t bonus_minutes = 0;
};
// The names of the lines, line 1 first, as the sysop's tool shows them.
inline constexpr std::array<std::string_view, 6> config_line_names = {
    "batch_dir", "register_dir", "node_dir", "log_path", "verified_security", "bonus_minutes"};

// Every value of the door, held for the whole run; texts start empty and numbers at 0.
struct Door {
  Text task_text;
  Text command_word;
  Config config;

  Text batch_file_name;
  Text caller_line;
  std::array<std::int16_t, 11> field_start{};  // where fields 1 to 7 start; 8 to 11 unused
  Text caller_number;
  Text time_limit_text;

  Text caller_name;
  Text caller_city;
  Text phone_raw;
  Text phone_number;
  Text scratch_line;
  std::array<std::uint8_t, node_time_record_length> node_time_record{};
  // The node time record's two values, at offsets 0 and 14: the used minutes are the first less
  // the second.
  std::int16_t used_minutes_minuend = 0;
  std::int16_t used_minutes_subtrahend = 0;
  std::int16_t used_minutes = 0;

  Text registered;

  std::int16_t old_minutes = 0;
  // Line 19 anew: the old minutes and the bonus, or, when they come to more than the time limit
  // (`minutes_capped`), the time limit less the used minutes.
  bool minutes_capped = false;
  Text minutes_text;
};

// The start-up inputs, the configuration, the caller line and the drop file, the decision, and
// for a new match the register, the call log and the rewrite of the drop file: the exit code
// the door stops with. The run does to files what `context` says, from its base directory, and
// stops as it says.
std::int16_t run_door(Door& door, const RunContext& context);

// The steps of the run, in the order run_door takes them.
void read_start_up_inputs(Door& door);
void read_configuration(Door& door);
void read_caller_line(Door& door);
void read_drop_file(Door& door);
void read_node_time_record(Door& door);  // the last steps of read_drop_file
bool numbers_match(const Door& door);
void register_caller(Door& door);
void log_call(Door& door);  // the last steps of register_caller
void rewrite_drop_file(Door& door);

}  // namespace ploven
