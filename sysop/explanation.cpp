// Gathering the explanation of a held-back door run.
#include "sysop/explanation.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <tuple>

#include "door/door_files.h"
#include "support/channels/cut_line.h"
#include "support/channels/dos_lines.h"
#include "support/host/host.h"
#include "support/run/run_context.h"
#include "support/values/dos_name.h"
#include "sysop/error_meanings.h"

namespace ploven::sysop {
namespace {

// The lines as the door reads them from a file opened with `input`.
std::vector<std::string> lines_of(std::string_view bytes, TextInput input) {
  std::vector<std::string> lines;
  // The range loop keeps the whole returned object alive while its member is walked, and each line
  // is copied, so the result does not depend on the bytes passed in.
  for (const DosLine& line : dos_lines(bytes, input).lines) lines.emplace_back(line.text);
  return lines;
}

// The step group of a call site's function: "ploven::read_caller_line(ploven::Door&)::..." (and
// the forms other compilers give) becomes read_caller_line.
std::string step_of(std::string_view function) {
  const std::size_t at = function.find("ploven::");
  if (at == std::string_view::npos) return std::string(function);
  // 8 is the length of "ploven::". Cutting at the first bracket or blank then drops the parameters
  // and any lambda suffix, and with neither present the rest is taken whole. A name without the
  // namespace was returned unchanged above.
  function.remove_prefix(at + 8);
  return std::string(function.substr(0, function.find_first_of("( ")));
}

std::vector<Field> fields_of(const Door& door) {
  std::vector<Field> fields;
  const std::string& line = door.caller_line;
  for (int k = 0; k < 7; ++k) {
    const int start = door.field_start[k];
    Field field{k + 1, start, ""};
    // Starts count from 1. One past the end is allowed and gives an empty field, but further on
    // substr would throw. In "AB CD" start 1 gives "AB" and start 4 gives "CD". A start outside
    // the line still yields a Field with empty text, so there are seven in each result.
    if (start >= 1 && static_cast<std::size_t>(start) <= line.size() + 1) {
      const std::size_t from = static_cast<std::size_t>(start - 1);
      const std::size_t blank = line.find(' ', from);
      field.text = line.substr(from, blank == std::string::npos ? std::string::npos : blank - from);
    }
    fields.push_back(field);
  }
  return fields;
}

// What the door does with each of its files.
struct Use {
  // A file marked write is also asked whether it may be made when missing; replace is asked just
  // of a file that is there.
  bool read = false, write = false, replace = false;
};

FileRights rights_of(const FileState& state, Use use, const host::DoorUser& user) {
  FileRights rights;
  const auto may = [&](host::Right right) {
    return !host::refusal_of(user, state.host_path, right).has_value();
  };
  // Answers not asked for stay empty. A missing call log gets just "make", and a missing drop file
  // gets nothing, as it is not marked write.
  if (state.presence == Presence::found) {
    if (use.read) rights.read = may(host::Right::read);
    if (use.write) rights.write = may(host::Right::read_write);
    if (use.replace) rights.replace = may(host::Right::replace);
  } else if (state.presence == Presence::missing && use.write) {
    rights.make = !host::entry_refusal_of(user, state.host_path).has_value();
  }
  return rights;
}

std::vector<DoorFile> files_of(const Door& door, const std::string& base_directory,
                               const host::DoorUser& user) {
  const DoorFiles names = door_files(door.config, door.task_text);
  // The order is relied on: caller_line_age takes the batch file from index 1 and the drop file
  // from index 2. The three flags are read, write and replace.
  const std::tuple<std::string, std::string, Use> roles[] = {
      {"configuration", names.config, {true, false, false}},
      {"node batch file (caller line)", names.batch_file, {true, false, false}},
      {"drop file", names.drop_file, {true, false, true}},
      {"node time record", names.node_time_record, {true, true, false}},
      {"register", names.register_file, {true, true, false}},
      {"call log", names.call_log, {false, true, false}},
  };
  std::vector<DoorFile> files;
  for (const auto& [role, name, use] : roles) {
    const FileState state = state_of(based_name(base_directory, name));
    files.push_back({role, name, state, rights_of(state, use, user)});
  }
  return files;
}

std::optional<CallerLineAge> caller_line_age(const std::vector<DoorFile>& files) {
  const FileState& batch = files[1].state;
  const FileState& drop = files[2].state;
  std::int64_t batch_written = 0, drop_written = 0;
  if (batch.presence != Presence::found || drop.presence != Presence::found ||
      !host::modified_at(batch.host_path, batch_written) ||
      !host::modified_at(drop.host_path, drop_written)) {
    return std::nullopt;
  }
  // Both differences stop at zero, so a clock set back or a batch file newer than the drop file
  // gives no negative age. At second 1000, with files written at 925 and 985, the result is 75 and
  // 60.
  return CallerLineAge{std::max<std::int64_t>(host::seconds_now() - batch_written, 0),
                       std::max<std::int64_t>(drop_written - batch_written, 0)};
}

std::optional<std::size_t> first_difference(std::string_view a, std::string_view b) {
  if (a == b) return std::nullopt;
  // The comparison stops at the end of the shorter text, so "555" and "5551" differ at position 4.
  // Equal texts must be handled first, or they would report a position past their end.
  const auto mismatch = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  return static_cast<std::size_t>(mismatch.first - a.begin()) + 1;
}

std::vector<LineChange> line_changes(std::string_view old_bytes, std::string_view new_bytes) {
  // The door reads the drop file accepting Unix text.
  const std::vector<std::string> old_lines = lines_of(old_bytes, TextInput::accept_unix);
  const std::vector<std::string> new_lines = lines_of(new_bytes, TextInput::accept_unix);
  std::vector<LineChange> changes;
  for (std::size_t i = 0; i < std::max(old_lines.size(), new_lines.size()); ++i) {
    LineChange line{static_cast<int>(i + 1), std::nullopt, std::nullopt};
    if (i < old_lines.size()) line.old_line = old_lines[i];
    if (i < new_lines.size()) line.new_line = new_lines[i];
    if (line.old_line != line.new_line) changes.push_back(line);
  }
  return changes;
}

// `length` bytes of the real file before the run, from `at` on.
std::string old_bytes_of(const FileEdit& edit, std::uint64_t at, std::uint64_t length) {
  std::string bytes(static_cast<std::size_t>(length), '\0');
  std::size_t got = 0;
  // A read may return fewer bytes than asked, so the loop goes on from where it got to. part
  // starts at 1 just to enter the loop; a read of nothing or an error ends it, and the result is
  // cut to what arrived.
  for (std::size_t part = 1; edit.old_file && got < bytes.size() && part > 0; got += part) {
    part = 0;
    if (host::read_file_at(
            *edit.old_file, at + got,
            {reinterpret_cast<std::uint8_t*>(bytes.data()) + got, bytes.size() - got},
            part) != DosError::none) {
      break;
    }
  }
  bytes.resize(got);
  return bytes;
}

// The edit of one changed file, narrowed to the bytes that differ. A file that keeps its real
// bytes up to a point (an append) is read only from there; a file put in the place of another
// (the drop file) is compared whole, and is small.
FileChange change_of(const FileEdit& edit) {
  FileChange change;
  change.file = edit.file;
  change.kind = !edit.existed ? "made" : !edit.exists ? "removed" : "changed";
  if (!edit.exists) {
    change.removed = edit.old_size;
    return change;
  }
  // Here the file's own first `kept` bytes stand and the added bytes follow them. Otherwise the
  // new content comes from elsewhere and is built whole.
  if (edit.source == edit.file) {
    change.at = edit.kept;
    change.inserted = edit.added;
  } else {
    edited_bytes(edit, change.inserted);
  }
  const std::string old = old_bytes_of(edit, change.at, edit.old_size - change.at);
  const std::string& now = change.inserted;
  std::size_t same_start = 0;
  while (same_start < old.size() && same_start < now.size() && old[same_start] == now[same_start])
    ++same_start;
  std::size_t same_end = 0;
  // The bounds leave out the common start, so no byte is counted at both ends: "aa" to "aaa" is
  // one "a" inserted at 2. "A 10 B" to "A 20 B" shares 2 bytes in front and 3 behind, leaving 1
  // removed and "2" inserted.
  while (same_end < old.size() - same_start && same_end < now.size() - same_start &&
         old[old.size() - 1 - same_end] == now[now.size() - 1 - same_end]) {
    ++same_end;
  }
  change.at += same_start;
  change.removed = old.size() - same_start - same_end;
  // `now` refers to change.inserted itself, so the lengths must be worked out before this
  // assignment narrows it.
  change.inserted = now.substr(same_start, now.size() - same_start - same_end);
  return change;
}

// The cut line at the real file's end when the run keeps the file up to it and writes in its
// place, as an append does (support/channels/cut_line.h); none otherwise.
std::optional<std::string> cut_line_replaced(const FileEdit& edit) {
  if (edit.source != edit.file || edit.kept >= edit.old_size) return std::nullopt;
  const std::uint64_t from = edit.old_size - std::min<std::uint64_t>(edit.old_size, cut_line_tail);
  const std::string tail = old_bytes_of(edit, from, edit.old_size - from);
  if (tail.size() != edit.old_size - from ||
      cut_line_length(tail, edit.old_size) != edit.old_size - edit.kept) {
    return std::nullopt;
  }
  return tail.substr(static_cast<std::size_t>(edit.kept - from));
}

bool changes(const Explanation& e, const std::string& host_path) {
  return std::any_of(e.changes.begin(), e.changes.end(),
                     [&](const FileChange& change) { return change.file == host_path; });
}

// The failed steps of the step groups, each once: a step that fails again (each line of a copy)
// and one that fails only because an earlier step left its file unopened are left out.
std::vector<FailedStep> steps_of(const Explanation& e,
                                 std::initializer_list<std::string_view> groups) {
  std::vector<FailedStep> steps;
  for (const FailedStep& step : e.failed_steps) {
    if (std::find(groups.begin(), groups.end(), step.step) == groups.end()) continue;
    if (!steps.empty() && step.number == errors::bad_channel) continue;
    const auto same = [&](const FailedStep& seen) { return seen.location == step.location; };
    if (std::none_of(steps.begin(), steps.end(), same)) steps.push_back(step);
  }
  return steps;
}

// What exit code 100 stands for and the run would not do, each with the door's steps that fail
// on the way; for exit code 0, the reading that failed.
std::vector<Shortfall> shortfalls_of(const Explanation& e) {
  std::vector<Shortfall> shortfalls;
  const auto unless_changed = [&](const std::string& file, std::string effect,
                                  std::initializer_list<std::string_view> groups) {
    if (changes(e, file)) return;
    std::vector<FailedStep> steps = steps_of(e, groups);
    // A rewrite that gives the drop file its own bytes again changes nothing, and fails nowhere.
    if (!steps.empty()) shortfalls.push_back({std::move(effect), std::move(steps)});
  };
  if (e.exit_code == exit_verified) {
    unless_changed(e.files[4].state.host_path, "the number would not be registered",
                   {"register_caller"});
    unless_changed(e.files[5].state.host_path, "no call-log line would be written",
                   {"log_call", "write_call_log_line"});
    unless_changed(e.drop_file, "DOOR.SYS would not be raised", {"rewrite_drop_file"});
    // A record that is there (or NWORK, to make one in) but cannot be used: no minutes used count.
    if (std::vector<FailedStep> steps = steps_of(e, {"read_node_time_record"}); !steps.empty()) {
      shortfalls.push_back(
          {"the node time record would not be read, so line 19 is capped as if "
           "no minutes were used",
           std::move(steps)});
    }
  } else if (e.exit_code == exit_no_match) {
    std::vector<FailedStep> steps =
        steps_of(e, {"read_configuration", "read_caller_line", "read_drop_file"});
    if (!steps.empty())
      shortfalls.push_back({"the door could not read all it compares", std::move(steps)});
  }
  return shortfalls;
}

std::string step_text(const FailedStep& step) {
  return step.step + " at " + step.source + " line " + std::to_string(step.line) + ": error " +
         std::to_string(step.number) + ", " + step.meaning;
}

std::string summary_of(const Explanation& e) {
  std::string text = "exit " + std::to_string(e.exit_code);
  if (e.stopped && !e.failed_steps.empty())
    return text + ", stopped by a run-time error: " + step_text(e.failed_steps.back());
  if (e.shortfalls.empty()) {
    switch (e.exit_code) {
      case exit_verified:
        return text + ": newly verified, the number registered and logged, DOOR.SYS raised";
      case exit_already_verified:
        return text + ": already verified, nothing written";
      default:
        return text + ": no match, nothing written";
    }
  }
  for (std::size_t i = 0; i < e.shortfalls.size(); ++i) {
    const Shortfall& shortfall = e.shortfalls[i];
    text += i == 0 ? (e.exit_code == exit_verified ? ", but " : ", no match: ") : ". And ";
    text += shortfall.effect + ": ";
    for (std::size_t k = 0; k < shortfall.steps.size(); ++k)
      text += (k == 0 ? "" : "; ") + step_text(shortfall.steps[k]);
  }
  return text;
}

}  // namespace

Explanation explain_run(const HeldRun& run, const host::DoorUser& user) {
  const Door& door = run.door;
  Explanation e;
  e.exit_code = run.exit_code;
  e.task_text = door.task_text;
  e.command_word = door.command_word;
  const Config& config = door.config;
  const std::array<std::string, 6> values = {
      config.batch_dir, config.register_dir,      config.node_dir,
      config.log_path,  config.verified_security, std::to_string(config.bonus_minutes)};
  for (std::size_t k = 0; k < values.size(); ++k) {
    e.config.push_back({static_cast<int>(k + 1), std::string(config_line_names[k]), values[k]});
  }
  e.files = files_of(door, run.base_directory, user);
  e.caller_line = door.caller_line;
  e.caller_line_age = caller_line_age(e.files);
  e.fields = fields_of(door);
  e.caller_number = door.caller_number;
  e.time_limit_text = door.time_limit_text;
  e.phone_raw = door.phone_raw;
  e.phone_number = door.phone_number;
  e.used_minutes = door.used_minutes;
  e.numbers_equal = door.caller_number == door.phone_number;
  e.caller_number_has_digit = holds_digit(door.caller_number);
  e.first_difference = first_difference(door.caller_number, door.phone_number);
  e.register_scanned = numbers_match(door);
  e.registered = door.registered == "YES";
  if (run.exit_code == exit_verified) {
    Allowance a;
    a.bonus_minutes = config.bonus_minutes;
    a.old_minutes = door.old_minutes;
    a.sum = static_cast<Number>(a.bonus_minutes) + a.old_minutes;
    a.time_limit = text_to_number(door.time_limit_text);
    a.used_minutes = door.used_minutes;
    a.capped = door.minutes_capped;
    a.minutes_text = door.minutes_text;
    e.allowance = a;
  }
  e.drop_file =
      state_of(based_name(run.base_directory, door_files(config, door.task_text).drop_file))
          .host_path;
  for (const FileEdit& edit : run.recording.edits()) {
    if (!changes_file(edit)) continue;
    e.changes.push_back(change_of(edit));
    const FileChange& change = e.changes.back();
    if (edit.file == e.drop_file) {
      std::string new_bytes;
      edited_bytes(edit, new_bytes);
      e.drop_lines = line_changes(old_bytes_of(edit, 0, edit.old_size), new_bytes);
      continue;
    }
    // Lines added at the end: the register's and the call log's, in the place of the cut line
    // that the append cut off first.
    if (!edit.exists) continue;
    if (const std::optional<std::string> cut = cut_line_replaced(edit)) {
      e.appended.push_back({change.file, lines_of(edit.added, TextInput::dos), *cut});
      continue;
    }
    if (change.at + change.removed != edit.old_size) continue;
    // A line end before the new lines ends the file's own last line.
    const bool ends_last_line = change.removed == 0 && change.at > 0 &&
                                std::string_view(change.inserted).starts_with("\r\n");
    Appended appended{
        change.file,
        lines_of(std::string_view(change.inserted).substr(ends_last_line ? 2 : 0), TextInput::dos),
        "", ends_last_line};
    if (!appended.lines.empty()) e.appended.push_back(appended);
  }
  e.lock_waits = run.recording.lock_waits();
  // Without NWORK the door counts no minutes used: its time record's steps fail by design.
  e.node_time_record_absent = e.files[3].state.presence == Presence::directory_missing;
  for (const AbandonedStep& step : run.abandoned) {
    FailedStep failed{step.number,
                      std::string(error_meaning(step.number)),
                      step_of(step.function),
                      std::string(base_name(step.file)),
                      step.line,
                      step.location};
    if (e.node_time_record_absent && failed.step == "read_node_time_record") continue;
    e.failed_steps.push_back(std::move(failed));
  }
  e.stopped = run.stopped;
  e.shortfalls = shortfalls_of(e);
  e.summary = summary_of(e);
  return e;
}

}  // namespace ploven::sysop
