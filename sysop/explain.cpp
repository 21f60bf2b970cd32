// ploven explain: what the door would do at a node now, and why, with nothing changed on disk.
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "support/host/host.h"
#include "support/host/host_rights.h"
#include "support/values/number.h"
#include "sysop/commands.h"
#include "sysop/error_meanings.h"
#include "sysop/explanation.h"
#include "sysop/visible.h"

namespace ploven::sysop {
namespace {

// Turns one held-back run of the door into a report, as text for a reader or as one JSON object.
// add_explain binds the command line to an ExplainOptions, and its callback calls explain once the
// line is parsed. explain settles on a user, builds the rights check from that user, runs the door
// with run_held_back and only then hands the finished run to explain_run. The Explanation that
// comes back is all that print_text and to_json read, so a new fact for the report must be put
// there first.
struct ExplainOptions {
  std::string config_directory = ".";
  std::optional<std::string> task;
  std::string tail;
  // Left unset, the user running explain is taken; explain also looks at whether it was set before
  // it prints the note about root.
  std::optional<std::string> user;
  bool json = false;
};

// The rights of the user that runs the door, decided from the files' modes and owners.
RightsCheck rights_of(const host::DoorUser& user) {
  // The host functions give a reason when they refuse and nothing when they allow. Only the
  // presence of that reason counts here: it becomes access_denied, and its absence becomes none.
  const auto answer = [](bool refused) {
    return refused ? DosError::access_denied : DosError::none;
  };
  // The user and `answer` are captured by value because these functions are called after rights_of
  // has returned and its parameter may be gone.
  return {[user, answer](const std::string& path, host::Access access) {
            return answer(host::refusal_of(user, path,
                                           access == host::Access::read ? host::Right::read
                                                                        : host::Right::read_write)
                              .has_value());
          },
          [user, answer](const std::string& path) {
            // This check and the next ask about the path's entry, not its contents, the same
            // question explanation.cpp puts for a missing file that the door would have to make.
            return answer(host::entry_refusal_of(user, path).has_value());
          },
          [user, answer](const std::string& path) {
            return answer(host::entry_refusal_of(user, path).has_value());
          }};
}

// 75 as "1 min 15 s", 3 as "3 s".
std::string duration_text(std::int64_t seconds) {
  // Once a larger unit is written, each smaller one follows even when it is 0, because `text` is
  // no longer empty: 3600 gives "1 h 0 min 0 s". The seconds are written in any case, so 0 gives
  // "0 s".
  std::string text;
  if (const std::int64_t days = seconds / 86400; days > 0) text += std::to_string(days) + " d ";
  // Division comes first, then the remainder: 90000 s is 25 h, of which 1 d is already written, so
  // 25 % 24 leaves 1 h.
  if (const std::int64_t hours = seconds / 3600 % 24; hours > 0 || !text.empty())
    text += std::to_string(hours) + " h ";
  if (const std::int64_t minutes = seconds / 60 % 60; minutes > 0 || !text.empty())
    text += std::to_string(minutes) + " min ";
  return text + std::to_string(seconds % 60) + " s";
}

// "; may read, may not write" for the door's user.
std::string rights_text(const FileRights& rights) {
  std::string text;
  // A right without a value was not asked about and is passed over, which is different from a
  // right that is refused. The first one written gets "; " because the text follows the presence
  // word inside the same parentheses.
  const auto add = [&](const std::optional<bool>& right, std::string_view what) {
    if (!right) return;
    text += text.empty() ? "; " : ", ";
    text += *right ? "may " : "may not ";
    text += what;
  };
  add(rights.read, "read");
  add(rights.write, "write");
  // A file that is found never has this right set, and a missing one has no other, so "make it"
  // stands alone.
  add(rights.make, "make it");
  add(rights.replace, "replace it");
  return text;
}

// A right that was not asked about has no key at all, so scripts must tell a missing key from
// false. Starting from object() makes a file without rights come out as {} and not as null.
nlohmann::json rights_json(const FileRights& rights) {
  nlohmann::json j = nlohmann::json::object();
  if (rights.read) j["read"] = *rights.read;
  if (rights.write) j["write"] = *rights.write;
  if (rights.make) j["make"] = *rights.make;
  if (rights.replace) j["replace"] = *rights.replace;
  return j;
}

std::string number_text(Number n) { return trim_leading(number_to_text(n, 15)); }

std::string_view exit_meaning(int code) {
  switch (code) {
    case exit_no_match:
      return "no match: nothing verified, nothing written";
    case exit_already_verified:
      return "already verified: the register holds the number, nothing written";
    // The code alone does not prove that the number was registered or DOOR.SYS raised: steps on
    // the way can fail and the door still exits with it. The shortfalls in the summary name those.
    case exit_verified:
      return "newly verified; the summary at the end says what of it is done";
  }
  return "stopped by a run-time error";
}

void print_text(const Explanation& e, std::ostream& out) {
  out << "Blanks show as \u00b7, code 1 as ^A.\n\n";
  out << "Start: TASK " << shown(e.task_text) << ", command word " << shown(e.command_word)
      << "\n\nPLOVEN.CFG:\n";
  for (const ConfigEntry& entry : e.config) {
    out << "  line " << entry.line << "  " << entry.name << " = " << shown(entry.value) << "\n";
  }
  out << "\nFiles:\n";
  for (const DoorFile& file : e.files) {
    out << "  " << file.role << ": " << shown(file.name) << " -> ";
    // A bad name has no host path worth showing, and no rights were worked out for it, so the line
    // ends here.
    if (file.state.presence == Presence::bad_name) {
      out << "bad name\n";
      continue;
    }
    out << file.state.host_path << " (" << presence_word(file.state.presence);
    if (!file.state.missing_directory.empty())
      out << ": " << shown(file.state.missing_directory) << " is not there";
    out << rights_text(file.rights) << ")\n";
  }
  out << "\nCaller line: " << shown(e.caller_line) << "\n";
  // Absent unless both the batch file and the drop file were found and their times could be read.
  if (e.caller_line_age) {
    out << "  the batch file was written " << duration_text(e.caller_line_age->seconds) << " ago";
    // older_by is held at 0 or more, so this holds only if the batch file is strictly the older.
    // Batch file at second 100, drop file at 160, now 200: "written 1 min 40 s ago, 1 min 0 s
    // before the drop file".
    if (e.caller_line_age->older_by > 0) {
      out << ", " << duration_text(e.caller_line_age->older_by)
          << " before the drop file: the caller-ID front end writes it before the board writes "
             "the drop file for a call, so this caller line may be an earlier caller's";
    }
    out << "\n";
  }
  // A field whose start lies outside the caller line is still listed, with empty text.
  for (const Field& field : e.fields) {
    out << "  field " << field.number << " at " << field.start << ": " << shown(field.text) << "\n";
  }
  // The caller's number is not the text of field 7 above: that text stops at the next blank, while
  // the number runs on to the end of the line.
  out << "\ncaller_number   " << shown(e.caller_number) << "  (field 7 to the end of the line)\n"
      << "phone_number    " << shown(e.phone_number) << "  (DOOR.SYS line 13 " << shown(e.phone_raw)
      << " without its dashes)\n"
      << "time_limit_text " << shown(e.time_limit_text) << "  (field 4 and its blank)\n"
      << "used_minutes    " << e.used_minutes << "  ("
      << (e.node_time_record_absent
              ? "the node has no NWORK directory: the door reads no time record and counts no "
                "minutes used"
              : "node time record: offset 0 less offset 14")
      << ")\n\n";
  // The order matters: what the register holds is worth stating only for numbers that are equal
  // and have a digit.
  if (!e.numbers_equal) {
    out << "The numbers differ";
    // Positions count from 1: 5551234 against 5551284 differs at 6. Where one number is the start
    // of the other, it is one past the shorter: 555 against 5551 gives 4.
    if (e.first_difference) out << ", first at position " << *e.first_difference;
    out << ".\n";
  } else if (!e.caller_number_has_digit) {
    out << "The numbers are equal but hold no digit: no caller is verified by them.\n";
  } else {
    out << "The numbers are equal. The register "
        << (e.registered ? "holds the number." : "does not hold the number.") << "\n";
  }
  out << "\nExit code: " << e.exit_code << " (" << exit_meaning(e.exit_code) << ")\n";
  // Filled only when the door exits with exit_verified.
  if (e.allowance) {
    const Allowance& a = *e.allowance;
    out << "\nTime allowance: bonus " << a.bonus_minutes << " + line 19 " << a.old_minutes << " = "
        << number_text(a.sum);
    if (a.capped) {
      out << ", over the time limit " << number_text(a.time_limit) << ": capped at limit "
          << number_text(a.time_limit) << " - used " << a.used_minutes << " = ";
    } else {
      out << ", within the time limit " << number_text(a.time_limit) << ": ";
    }
    out << shown(a.minutes_text) << "\n";
  }
  if (!e.drop_lines.empty()) {
    out << "\nDOOR.SYS (" << e.drop_file << ") would change:\n";
    for (const LineChange& line : e.drop_lines) {
      // "(none)" marks a line that one side does not have because the file grew or shrank, as
      // opposed to a line that is there and empty.
      out << "  line " << line.line << ": "
          << (line.old_line ? shown(*line.old_line) : std::string("(none)")) << " -> "
          << (line.new_line ? shown(*line.new_line) : std::string("(none)")) << "\n";
    }
  }
  for (const Appended& appended : e.appended) {
    out << "\n" << appended.file;
    if (!appended.cut_line.empty()) {
      out << " would cut off its last line " << shown(appended.cut_line)
          << ", the start of a line that a killed program did not finish, and";
    }
    if (appended.ends_last_line) out << " would end its last line, which has no line end, and";
    out << " would gain:\n";
    // Reached only with a cut line: an entry without one is not recorded unless it has lines.
    if (appended.lines.empty()) out << "  nothing\n";
    for (const std::string& line : appended.lines) out << "  + " << shown(line) << "\n";
  }
  out << "\nChanged files:";
  if (e.changes.empty()) out << " none";
  out << "\n";
  for (const FileChange& change : e.changes)
    out << "  " << change.file << ": " << change.kind << "\n";
  // The count is in milliseconds; dividing by 1000.0 keeps the fraction, so 2500 shows as 2.5 s.
  // The number 70 is spelled out in the text while its meaning is looked up by
  // errors::permission_denied, so the two must be kept in step.
  for (const LockWait& wait : e.lock_waits) {
    out << "\n"
        << wait.file << " is locked by another program now: the door waits up to "
        << wait.wait.count() / 1000.0 << " s for the lock, and if it is still held then, "
        << "the step fails with error 70 (" << error_meaning(errors::permission_denied) << ").\n";
  }
  out << "\nSteps that would fail:";
  if (e.failed_steps.empty()) out << " none";
  out << "\n";
  // The same failure over and over (each line of a copy whose file did not open) shows once.
  for (std::size_t i = 0; i < e.failed_steps.size();) {
    const FailedStep& step = e.failed_steps[i];
    std::size_t times = 1;
    // Only neighbours with the same place and number are folded. Failures A A B A give three
    // lines, the first with "(2 times)", so the order in which things failed stays visible.
    while (i + times < e.failed_steps.size() &&
           e.failed_steps[i + times].location == step.location &&
           e.failed_steps[i + times].number == step.number) {
      ++times;
    }
    out << "  " << step.step << " (" << step.source << " line " << step.line << "): error "
        << step.number << ", " << step.meaning;
    if (times > 1) out << " (" << times << " times)";
    out << "\n";
    // `times` is at least 1, so the loop moves on even when nothing was folded.
    i += times;
  }
  if (e.stopped) out << "The last error stops the door (Error at pgm-ctr).\n";
  out << "\nSummary: " << e.summary << "\n";
}

// null stands for a line that does not exist, so that it stays apart from an empty line.
nlohmann::json json_bytes(const std::optional<std::string>& bytes) {
  return bytes ? nlohmann::json(code_points(*bytes)) : nlohmann::json(nullptr);
}

// Bytes that come from the door or from file names go through code_points, because dump throws on
// a string that is not valid UTF-8. A new member that holds such bytes needs the same; the
// program's own words, such as roles and meanings, go in as they are.
nlohmann::json to_json(const Explanation& e) {
  using nlohmann::json;
  json j;
  j["exit_code"] = e.exit_code;
  j["task_text"] = code_points(e.task_text);
  j["command_word"] = code_points(e.command_word);
  // Each list is made an array before it is filled, so that an empty one comes out as [] and not
  // as null.
  j["config"] = json::array();
  for (const ConfigEntry& entry : e.config)
    j["config"].push_back(
        {{"line", entry.line}, {"name", entry.name}, {"value", code_points(entry.value)}});
  j["files"] = json::array();
  for (const DoorFile& file : e.files) {
    j["files"].push_back({{"role", file.role},
                          {"name", code_points(file.name)},
                          {"host_path", code_points(file.state.host_path)},
                          {"state", presence_word(file.state.presence)},
                          {"missing_directory", code_points(file.state.missing_directory)},
                          {"rights", rights_json(file.rights)}});
  }
  j["caller_line"] = code_points(e.caller_line);
  j["caller_line_age"] = e.caller_line_age
                             ? json{{"seconds", e.caller_line_age->seconds},
                                    {"older_than_drop_file_by", e.caller_line_age->older_by}}
                             : json(nullptr);
  j["fields"] = json::array();
  for (const Field& field : e.fields)
    j["fields"].push_back(
        {{"field", field.number}, {"start", field.start}, {"text", code_points(field.text)}});
  j["caller_number"] = code_points(e.caller_number);
  j["time_limit_text"] = code_points(e.time_limit_text);
  j["phone_raw"] = code_points(e.phone_raw);
  j["phone_number"] = code_points(e.phone_number);
  j["numbers_equal"] = e.numbers_equal;
  j["caller_number_has_digit"] = e.caller_number_has_digit;
  j["first_difference"] = e.first_difference ? json(*e.first_difference) : json(nullptr);
  // Lets a script tell a `registered` that is false after a look in the register from one that is
  // false because the numbers gave no reason to look.
  j["register_scanned"] = e.register_scanned;
  j["registered"] = e.registered;
  if (e.allowance) {
    const Allowance& a = *e.allowance;
    // The sum and the time limit are strings, as number_text writes them; the other amounts are
    // JSON numbers.
    j["allowance"] = {{"bonus_minutes", a.bonus_minutes},
                      {"old_minutes", a.old_minutes},
                      {"sum", number_text(a.sum)},
                      {"time_limit", number_text(a.time_limit)},
                      {"used_minutes", a.used_minutes},
                      {"capped", a.capped},
                      {"minutes_text", code_points(a.minutes_text)}};
  } else {
    j["allowance"] = nullptr;
  }
  j["drop_file_lines"] = json::array();
  for (const LineChange& line : e.drop_lines)
    j["drop_file_lines"].push_back({{"line", line.line},
                                    {"old", json_bytes(line.old_line)},
                                    {"new", json_bytes(line.new_line)}});
  j["appended"] = json::array();
  for (const Appended& appended : e.appended) {
    json lines = json::array();
    for (const std::string& line : appended.lines) lines.push_back(code_points(line));
    j["appended"].push_back(
        {{"file", code_points(appended.file)},
         {"lines", lines},
         {"cut_line",
          appended.cut_line.empty() ? json(nullptr) : json(code_points(appended.cut_line))}});
  }
  j["changes"] = json::array();
  for (const FileChange& change : e.changes) {
    // To get the new file, replace `removed` bytes at offset `at` by `inserted`: a drop file going
    // from AAxBB to AAyzBB gives at 2, removed 1, inserted yz. For a file that is removed,
    // `removed` is its whole old size.
    j["changes"].push_back({{"file", code_points(change.file)},
                            {"kind", change.kind},
                            {"at", change.at},
                            {"removed", change.removed},
                            {"inserted", code_points(change.inserted)}});
  }
  j["lock_waits"] = json::array();
  for (const LockWait& wait : e.lock_waits) {
    j["lock_waits"].push_back({{"file", code_points(wait.file)},
                               {"wait_ms", wait.wait.count()},
                               {"error_if_still_held", errors::permission_denied}});
  }
  j["failed_steps"] = json::array();
  for (const FailedStep& step : e.failed_steps) {
    // Repeats are not folded as they are in the text: each failure has its own entry.
    j["failed_steps"].push_back({{"number", step.number},
                                 {"meaning", step.meaning},
                                 {"step", step.step},
                                 {"source", step.source},
                                 {"line", step.line},
                                 {"location", step.location}});
  }
  j["stopped"] = e.stopped;
  j["used_minutes"] = e.used_minutes;
  j["node_time_record_absent"] = e.node_time_record_absent;
  j["shortfalls"] = json::array();
  for (const Shortfall& shortfall : e.shortfalls) {
    json locations = json::array();
    // Only the location is given; it leads to the full entry in failed_steps, where the same
    // location may occur more than once.
    for (const FailedStep& step : shortfall.steps) locations.push_back(step.location);
    j["shortfalls"].push_back({{"effect", shortfall.effect}, {"locations", locations}});
  }
  j["summary"] = e.summary;
  return j;
}

int explain(const ExplainOptions& options) {
  // With an error code is_directory does not throw. The code is set when the path could not be
  // looked up, and clear when something else is there, such as a plain file; hence the two
  // messages below.
  std::error_code error;
  if (!std::filesystem::is_directory(options.config_directory, error)) {
    fail(exit_findings,
         options.config_directory + ": " + (error ? error.message() : "not a directory"));
  }
  // The running user is the starting value, and named_user replaces it only when --user was given.
  host::DoorUser user = host::running_user();
  std::string reason;
  if (options.user && !host::named_user(*options.user, user, reason)) {
    fail(exit_usage, "--user " + *options.user + ": " + reason);
  }
  // The rights check goes in before the run, so that steps fail as they would for this user,
  // whoever runs explain.
  HeldRun run(rights_of(user));
  run_held_back(run, options.task, options.tail, options.config_directory);
  // The same user as in the rights check, or the rights listed for the files could contradict the
  // steps that failed.
  const Explanation explanation = explain_run(run, user);
  // Returns before the note about root, so that the output is one JSON object and nothing else.
  if (options.json) {
    // In ASCII: code points from 128 up as \u00NN, so that none of them (the C1 control codes)
    // acts on a terminal.
    std::cout << to_json(explanation).dump(2, ' ', true) << "\n";
    return exit_ok;
  }
  // The superuser may write where the board's user may not.
  if (!options.user && host::is_superuser(user)) {
    std::cout << "Run as root, explain shows root's rights to the files: name the user the "
                 "board runs the door as with --user.\n\n";
  }
  print_text(explanation, std::cout);
  // The door's own exit code is part of the report; explain ends with exit_ok whatever that code
  // is.
  return exit_ok;
}

}  // namespace

Command add_explain(CLI::App& app) {
  // Shared because the options are filled in when the command line is parsed, after this function
  // has returned. The parser holds plain references into the object, and the copies in the two
  // lambdas below keep it alive.
  auto options = std::make_shared<ExplainOptions>();
  CLI::App* command = app.add_subcommand(
      "explain",
      "Show what the door would do at a node now, and why, without changing anything on disk");
  command
      ->add_option("--config", options->config_directory,
                   "The directory of the node's PLOVEN.CFG, where the board runs the door")
      ->capture_default_str();
  command->add_option("--task", options->task, "TASK as the board sets it (default: $TASK)");
  command->add_option("--tail", options->tail, "The door's command tail (S: no task in the name)");
  command->add_option("--user", options->user,
                      "The user the board runs the door as (default: the one running explain): "
                      "its rights to the files decide");
  command->add_flag("--json", options->json, "One JSON object for scripts");
  // Both lambdas read the options when called, not now, so they see the parsed values and not the
  // defaults.
  return {command, [options](const Messages&) { return explain(*options); },
          [options] { return options->config_directory; }};
}

}  // namespace ploven::sysop
