// The door's run, step by step.
#include "door/door.h"

#include "door/door_files.h"
#include "log/call_log.h"
#include "support/channels/file_entries.h"
#include "support/channels/textfile.h"
#include "support/run/environment.h"
#include "support/run/process_frame.h"
#include "support/run/runtime.h"
#include "support/values/number.h"

namespace ploven {

std::int16_t run_door(Door& door, const RunContext& context) {
  process_frame().context = context;
  read_start_up_inputs(door);
  read_configuration(door);
  read_caller_line(door);
  read_drop_file(door);
  if (!numbers_match(door)) return exit_no_match;
  register_caller(door);
  if (equals(door.registered, "YES")) return exit_already_verified;
  rewrite_drop_file(door);
  return exit_verified;
}

void read_start_up_inputs(Door& door) {
  step([&] { door.task_text = env_value("TASK"); });
  step([&] { door.command_word = upper_case(command_tail()); });
  if (equals(door.command_word, "S")) step([&] { door.task_text = ""; });
}

namespace {

std::int16_t int16_at(const std::array<std::uint8_t, node_time_record_length>& record,
                      std::size_t offset) {
  return static_cast<std::int16_t>(record[offset] | record[offset + 1] << 8);
}

}  // namespace

void read_configuration(Door& door) {
  Config& config = door.config;
  step([&] { open_input(1, config_file_name, TextInput::accept_unix); });
  step([&] { config.batch_dir = read_line(1); });
  step([&] { config.register_dir = read_line(1); });
  step([&] { config.node_dir = read_line(1); });
  step([&] { config.log_path = read_line(1); });
  step([&] { config.verified_security = read_line(1); });
  step([&] { store_int16(config.bonus_minutes, read_number(1)); });
  step([&] { close_channel(1); });
}

// Field 4 of the node batch file's first line is the node's time limit; field 7 to the end of
// the line is the caller's number.
void read_caller_line(Door& door) {
  step([&] { door.batch_file_name = batch_file_name(door.config, door.task_text); });
  step([&] { open_input(1, door.batch_file_name, TextInput::accept_unix); });
  step([&] { door.caller_line = read_line(1); });
  step([&] { close_channel(1); });
  step([&] { door.field_start[0] = 1; });
  for (int k = 1; k <= 6; ++k) {
    step([&] {
      door.field_start[k] =
          static_cast<std::int16_t>(find_from(door.field_start[k - 1], door.caller_line, " ") + 1);
    });
  }
  step([&] {
    door.caller_number = right_text(
        door.caller_line,
        static_cast<std::int16_t>(text_length(door.caller_line) - (door.field_start[6] - 1)));
  });
  step([&] {
    door.time_limit_text =
        mid_text(door.caller_line, door.field_start[3],
                 static_cast<std::int16_t>(door.field_start[4] - door.field_start[3]));
  });
}

// Lines 10, 11 and 13 of the drop file, and the minutes the node record says are used.
void read_drop_file(Door& door) {
  step([&] { open_input(1, drop_file_name(door.config), TextInput::accept_unix); });
  for (int line = 1; line <= 9; ++line) step([&] { door.scratch_line = read_line(1); });
  step([&] { door.caller_name = read_line(1); });
  step([&] { door.caller_city = read_line(1); });
  step([&] { door.scratch_line = read_line(1); });
  step([&] { door.phone_raw = read_line(1); });
  step([&] { close_channel(1); });
  step([&] { door.phone_number = door.phone_raw; });
  step([&] { replace_all(door.phone_number, "-", ""); });
  read_node_time_record(door);
}

// The minutes used, from the node time record; a node without one has used none.
void read_node_time_record(Door& door) {
  step([&] { open_record_file(1, node_time_record_name(door.config), node_time_record_length); });
  step([&] { read_record(1, 1, door.node_time_record); });
  step([&] { door.used_minutes_minuend = int16_at(door.node_time_record, 0); });
  step([&] { door.used_minutes_subtrahend = int16_at(door.node_time_record, 14); });
  step([&] {
    door.used_minutes =
        static_cast<std::int16_t>(door.used_minutes_minuend - door.used_minutes_subtrahend);
  });
  step([&] { close_channel(1); });
}

// Looks the caller's number up in the register; a new number is appended to the register and
// a line to the call log. A register that cannot be read is scanned as empty.
void register_caller(Door& door) {
  Text register_path;
  step([&] { register_path = register_file_name(door.config); });
  step([&] { open_input(3, register_path); });
  // Every line is read, however early the number turns up; several matches count as one.
  step([&] {
    const LineSearch search = search_lines(3, door.caller_number);
    // The scan reads into the shared scratch text, as every read of a line that is dropped does.
    if (search.any_line) door.scratch_line = search.last_line;
    if (search.found) door.registered = "YES";
  });
  step([&] { close_channel(3); });
  if (equals(door.registered, "YES")) return;

  step([&] { open_append(3, register_path); });
  step([&] {
    write_text(3, door.caller_number);
    end_line(3);
  });
  step([&] { close_channel(3); });
  log_call(door);
}

// The call-log line of a caller registered just now.
void log_call(Door& door) {
  Text date;
  step([&] { date = date_text(); });
  step([&] { replace_all(date, "199", "9"); });
  step([&] { open_append(3, door.config.log_path); });
  // Every registered caller gets a line that fits a text, so that the rebuild reads it and the
  // lines after it, and its telephone field gives the registered number back.
  CallLogFields log;
  if (step([&] {
        log = call_log_fields(door.phone_raw, door.phone_number, door.caller_name, door.caller_city,
                              date.size());
      })) {
    write_call_log_line(3, log, date);
  }
  step([&] { close_channel(3); });
}

// Writes the drop file anew with the verified security level as line 15 and the new time
// allowance as line 19. The new content goes to a scratch file of this run's own in the node's
// directory that replaces the drop file in one step once it is complete on disk, so the node
// never lacks a whole drop file; the drop file keeps its host name and its line ends. The
// rewrite is all or nothing: when a line of the old drop file cannot be read (it ends before
// line 19, or a line is too long for a text), the drop file stays as it was, so that no line
// of it is ever made up.
void rewrite_drop_file(Door& door) {
  Text drop_path;
  step([&] { drop_path = drop_file_name(door.config); });
  step([&] { delete_abandoned_scratch(door.config.node_dir, scratch_stem, scratch_extension); });
  if (!step([&] { open_input(1, drop_path, TextInput::accept_unix); })) return;
  LineEnd line_end = LineEnd::dos;
  step([&] { line_end = reads_unix_text(1) ? LineEnd::unix : LineEnd::dos; });

  bool complete = step([&] {
    open_scratch_output(2, door.config.node_dir, scratch_stem, scratch_extension, line_end);
  });
  auto write_line = [&](const Text& line) {
    complete &= step([&] { ploven::write_line(2, line); });
  };
  auto copy_line = [&] {
    complete &= step([&] { door.scratch_line = read_line(1); });
    write_line(door.scratch_line);
  };

  for (int line = 1; line <= 14; ++line) copy_line();
  // The old line 15 goes into a text of its own, which nothing reads: the new level replaces it.
  complete &= step([&] { const Text old_security = read_line(1); });
  write_line(door.config.verified_security);
  for (int line = 16; line <= 18; ++line) copy_line();
  complete &= step([&] { store_int16(door.old_minutes, read_number(1)); });
  step([&] {
    door.minutes_text = trim_leading(
        number_to_text(static_cast<Number>(door.config.bonus_minutes) + door.old_minutes, 7));
  });
  door.minutes_capped = text_to_number(door.minutes_text) > text_to_number(door.time_limit_text);
  if (door.minutes_capped) {
    step([&] {
      door.minutes_text = trim_leading(
          number_to_text(text_to_number(door.time_limit_text) - door.used_minutes, 15));
    });
  }
  write_line(door.minutes_text);
  while (loop_test([&] { return !at_end(1); })) copy_line();
  step([&] { close_channel(1); });

  if (complete) step([&] { replace_file(2, drop_path); });
  // Still open when the rewrite did not come to its end.
  step([&] { discard_scratch(2); });
}

// A caller number without a digit is what a front end writes for a withheld number (PRIVATE, P,
// O, none) or for none at all: no caller is verified by typing it.
bool numbers_match(const Door& door) {
  return equals(door.caller_number, door.phone_number) && holds_digit(door.caller_number);
}

}  // namespace ploven
