// The checks of one node, over the values the door's own steps read (writes held back), the
// lines as the door's channels read them, and the rights of the user that runs the door.
#include "sysop/node_check.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "door/door_files.h"
#include "rebuild/rebuild_config.h"
#include "support/channels/run_files.h"
#include "support/host/host.h"
#include "support/run/door_frame.h"
#include "support/run/runtime.h"
#include "support/values/number_key.h"
#include "sysop/door_lines.h"
#include "sysop/error_meanings.h"
#include "sysop/file_state.h"
#include "sysop/held_run.h"
#include "sysop/host_fixes.h"
#include "sysop/node_config.h"
#include "sysop/register_lines.h"
#include "sysop/visible.h"

namespace ploven::sysop {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t append_scan_back = 256;

// The lines the rewrite of the drop file reads: 15 is replaced and 19 read as a number.
constexpr int drop_lines_rewritten = 19;
constexpr int drop_phone_line = 13;

// A caller line written this long before the drop file is not from the drop file's call
// (allowing for file systems that keep times to two seconds).
constexpr std::int64_t caller_line_slack_seconds = 2;

// An empty entry passes, because the file name put after it is then a plain name in the current
// directory. A colon passes too, since D: followed by a name is a path on that drive.
bool is_directory_entry(std::string_view entry) {
  return entry.empty() || entry.ends_with('\\') || entry.ends_with('/') || entry.ends_with(':');
}

// The host path from the root, links resolved; empty for an empty one.
std::string absolute(const std::string& host_path) {
  // Falls back in two steps: the input itself when no absolute path can be formed, and the
  // absolute path with its links unresolved when resolving fails. weakly_canonical accepts a path
  // whose last parts do not exist, so missing files get a full path too.
  if (host_path.empty()) return "";
  std::error_code error;
  const fs::path whole = fs::absolute(host_path, error);
  if (error) return host_path;
  const fs::path path = fs::weakly_canonical(whole, error);
  return error ? whole.string() : path.string();
}

// A bare file name has an empty parent, which means the current directory; the dot stands in for
// it because absolute gives back an empty path as empty.
std::string directory_of(const std::string& host_path) {
  const std::string parent = fs::path(host_path).parent_path().string();
  return absolute(parent.empty() ? "." : parent);
}

// Names at most five lines and counts the rest. The numbers 2, 5 and 9 give "2, 5 and 9", while 1
// to 7 give "1, 2, 3, 4, 5 and 2 more".
std::string line_list(const std::vector<int>& numbers) {
  std::string text;
  for (std::size_t i = 0; i < numbers.size() && i < 5; ++i) {
    if (i > 0) text += i + 1 == numbers.size() ? " and " : ", ";
    text += std::to_string(numbers[i]);
  }
  if (numbers.size() > 5) text += " and " + std::to_string(numbers.size() - 5) + " more";
  return text;
}

// Rounds down, and moves to the larger unit only from two of it on, so that no singular is needed:
// 119 gives "119 s", 120 gives "2 min", 7199 gives "119 min" and 7200 gives "2 h".
std::string age_text(std::int64_t seconds) {
  if (seconds < 120) return std::to_string(seconds) + " s";
  if (seconds < 2 * 3600) return std::to_string(seconds / 60) + " min";
  if (seconds < 2 * 86400) return std::to_string(seconds / 3600) + " h";
  return std::to_string(seconds / 86400) + " days";
}

// What the door does when it cannot do what it needs with a file.
struct Role {
  std::string name;
  std::string without;      // what follows when the door cannot
  std::string writer = "";  // for a file the door only reads: who must write it
};

// Why the files of a node's directory cannot be reached, if they cannot: the directory is missing,
// is no directory, or may not be searched.
std::optional<std::string> unreachable_directory(const std::string& directory) {
  std::error_code error;
  const fs::file_status status = fs::status(directory, error);
  if (error) return error.message();
  if (!fs::is_directory(status)) return std::make_error_code(std::errc::not_a_directory).message();
  (void)fs::status(fs::path(directory) / config_file_name, error);
  if (error == std::errc::permission_denied) return error.message();
  return std::nullopt;
}

// Whether the host can resolve the DOS name at all (a drive prefix means nothing on Linux): the
// host path of what it names, there or not.
bool host_resolves(std::string_view name, std::string& host_path) {
  bool exists = false;
  return host::resolve_name(name, host_path, exists) == DosError::none;
}

// The host path of the directory that a file's DOS name puts it in, every missing level of it in
// the spelling the name gives.
std::string directory_to_make(std::string_view name, const FileState& state) {
  std::string made;
  // A name the host cannot resolve at all (a drive prefix on Linux) is shown as it is given.
  if (!host_resolves(state.missing_directory, made)) made = state.missing_directory;
  std::string rest(name.substr(state.missing_directory.size()));
  const std::size_t last = rest.find_last_of("\\/");
  rest = last == std::string::npos ? "" : rest.substr(0, last);
  return absolute(host_spelling(made + rest));
}

// Where a DOS name leads, in the host's spelling: the file, or where it would be.
std::string host_form(std::string_view name, const FileState& state) {
  if (state.presence == Presence::directory_missing) {
    const std::size_t last = name.find_last_of("\\/");
    return directory_to_make(name, state) + entry_separator() + std::string(name.substr(last + 1));
  }
  if (state.presence == Presence::bad_name) return host_spelling(name);
  return absolute(state.host_path);
}

struct Checker {
  host::DoorUser user;
  std::string user_label;  // the user, and why it is the one that runs the door
  std::vector<Finding>& findings;
  std::string config_path;  // the node's PLOVEN.CFG, from the root
  host::DoorUser running = host::running_user();
  FixUsers fix_users() const { return {user, running}; }
  void add(std::string file, std::string problem, std::string fix) {
    findings.push_back({std::move(file), std::move(problem), std::move(fix)});
  }

  // The door's user lacks a right on the way to `role`'s file.
  void refused(const Role& role, const std::string& file, const host::Refusal& refusal) {
    std::string what = refusal.path == absolute(file)
                           ? "the " + role.name
                           : refusal.path + " on the way to the " + role.name;
    std::string problem =
        user_label + ", who runs the door, cannot " + refusal.lacking + " " + what;
    if (refusal.read_only_file_system) problem += " (its file system is mounted read-only)";
    if (refusal.sticky_directory)
      problem +=
          " (its directory lets only a file's owner replace it, and " + refusal.owner + " owns it)";
    add(refusal.path, problem + ": " + role.without, rights_fix(fix_users(), refusal));
  }

  // Whether the door's user has `right` on the entry at `host_path` of `role`.
  bool may(const Role& role, const std::string& host_path, host::Right right) {
    // On a refusal the finding has already been added when this returns false, so a caller has
    // only to stop.
    if (const auto refusal = host::refusal_of(user, host_path, right)) {
      refused(role, host_path, *refusal);
      return false;
    }
    return true;
  }

  // A file the door opens: must exist (a file the door only reads), or is made when it is
  // missing (in its directory, when that is there; a missing directory is fine with
  // `directory_optional`).
  void file(const Role& role, const std::string& name, host::Right right, bool must_exist,
            bool directory_optional = false) {
    const FileState state = state_of(name);
    if (state.presence == Presence::directory_missing) {
      if (directory_optional) return;
      const std::string directory = directory_to_make(name, state);
      if (std::string unused; !host_resolves(state.missing_directory, unused)) {
        add(config_path,
            "the " + role.name + " " + shown(name) + " names " + shown(state.missing_directory) +
                ", which this host has no name for (a drive prefix, say): " + role.without,
            "correct PLOVEN.CFG: name the directory as this host writes it");
        return;
      }
      add(directory,
          "the directory of the " + role.name + " " + host_form(name, state) +
              " is missing: " + role.without + "; make it, or correct PLOVEN.CFG",
          make_directory_fix(fix_users(), directory));
      return;
    }
    if (state.presence == Presence::missing) {
      if (must_exist) {
        add(absolute(state.host_path), "the " + role.name + " is missing: " + role.without,
            role.writer);
      } else {
        may({"directory of the " + role.name, role.without}, directory_of(state.host_path),
            host::Right::make_entries);
      }
      return;
    }
    if (state.presence == Presence::bad_name) {
      // A directory on the way that this user cannot search hides the file's host spelling.
      may(role, host_spelling(name), right);
      return;
    }
    if (state.presence != Presence::found) return;
    if (!may(role, state.host_path, right)) return;
    // What the rights allow may still not open: a directory or a FIFO in the file's place, an
    // access list. An open to write is tried only as the door's user itself: another user's
    // (root's) would meet the rule of writes where others write for that user, not the door's.
    host::File opened;
    const bool as_door_user = host::running_user().uid == user.uid;
    const host::Access access =
        right == host::Right::read || !as_door_user ? host::Access::read : host::Access::read_write;
    if (host::open_existing(name, access, host::Share::deny_none, opened) ==
        DosError::access_denied) {
      add(absolute(state.host_path),
          "the door cannot " +
              std::string(access == host::Access::read ? "read" : "read and write") + " the " +
              role.name + " (not a plain file, or refused to this user): " + role.without,
          "put a plain file there that " + user.name + " may use");
    }
  }

  // A text the door scans to its end and appends to.
  void text_end(const std::string& role, const std::string& name) {
    const Outcome<std::string> read = read_named_file(name);
    if (read.problem) return;
    const std::string& bytes = read.value;
    const std::size_t ctrl_z = bytes.find('\x1a');
    if (ctrl_z == std::string::npos || ctrl_z + 1 == bytes.size()) return;
    std::string problem = "the " + role + "'s text ends at a Ctrl-Z at byte " +
                          std::to_string(ctrl_z) + " of " + std::to_string(bytes.size());
    problem += bytes.size() - ctrl_z > append_scan_back
                   ? ": the door never reads the lines after it, nor the ones it appends, so "
                     "the same callers are verified on every call"
                   : ": the bytes after it stay behind the next appended line";
    const std::string path = absolute(state_of(name).host_path);
    add(path, problem + "; take it out while no door runs", ctrl_z_fix(fix_users(), path));
  }

  // A file that the programs append CR LF lines to, holding lines ended by an LF alone (saved
  // by a Unix editor), which its readers take for part of a line.
  void lf_line_ends(const std::string& role, const std::string& name,
                    const std::string& consequence) {
    const DoorLines lines = door_lines(name, TextInput::dos);
    if (lines.with_lf.empty()) return;
    const std::string path = absolute(state_of(name).host_path);
    add(path,
        "the " + role + " has lines ended by an LF alone (in line" +
            (lines.with_lf.size() > 1 ? "s " : " ") + line_list(lines.with_lf) +
            " as the door reads it): " + consequence,
        crlf_fix(fix_users(), path));
  }

  // Lines that hold an LF the door reads as data: the file mixes LF line ends with CR ones.
  void mixed_line_ends(const std::string& role, const std::string& name, const DoorLines& lines,
                       const std::string& consequence, const std::string& fix) {
    // An empty list adds nothing, so callers need not test for a mix before they call.
    if (lines.with_lf.empty()) return;
    // The consequence is joined straight onto the sentence, so it has to bring its own colon and
    // blank.
    add(absolute(state_of(name).host_path),
        "the " + role + " mixes line ends: line" + (lines.with_lf.size() > 1 ? "s " : " ") +
            line_list(lines.with_lf) + (lines.with_lf.size() > 1 ? " hold" : " holds") +
            " an LF alone, which the door reads as part of the line in a file with CR line "
            "ends" +
            consequence,
        fix);
  }
};

const Role kConfigRole = {"configuration file",
                          "the door reads no configuration and verifies nobody"};
const Role kBatchRole = {"node batch file", "the door reads no caller line and verifies nobody",
                         "the node's caller-ID source writes it (ploven-mgetty-login.sh, or ploven "
                         "callerline from the board's wrapper; the wrappers never make one): set "
                         "that source up for this node, or correct line 1 of PLOVEN.CFG"};
const Role kDropRole = {"drop file", "the door reads no data phone number and verifies nobody",
                        "set the board to write DOOR.SYS there for the door, or correct line 3 "
                        "of PLOVEN.CFG"};
// Its consequence also serves the test for replacing the drop file, because either lack ends in
// the same failed rewrite.
const Role kNodeRole = {"node directory",
                        "the door registers a matching caller but cannot rewrite DOOR.SYS, so "
                        "that caller never gets the raise"};
const Role kNodeTimeRole = {"node time record",
                            "the minutes used count as 0 (a board that runs as this user cannot "
                            "keep the record there either), and line 19 is capped at the whole "
                            "time limit"};
const Role kRegisterRole = {"register",
                            "the door keeps no verified number, so a matching caller is "
                            "verified anew and raised again on every call"};
const Role kLogRole = {"call log",
                       "the door writes no call-log line, the file vornaq rebuilds the register "
                       "from"};

// The call log that vornaq's PLOVEN.CFG in `directory` names, read as vornaq reads it there;
// false, with the run-time error that stops vornaq, when it cannot be read.
bool rebuild_log_of(const std::string& directory, std::string& log_path, std::int16_t& error) {
  constexpr std::int16_t channel = 4;  // none of the door's own
  RunContext context;
  context.base_directory = directory;
  const DoorFrameScope frame(context);
  const bool read = step([&] { log_path = read_log_path(channel); });
  error = frame.last_error();
  return read;
}

// vornaq runs in the register's directory with a PLOVEN.CFG of its own; its line 3 names the call
// log it rebuilds from, which must be the one the door writes.
void check_rebuild_config(Checker& check, const Config& config, const std::string& directory) {
  const FileState state = state_of(based_name(directory, door_files(config, "").rebuild_config));
  if (state.presence != Presence::found) return;
  const std::string path = absolute(state.host_path);
  const std::string rebuild_directory = fs::path(path).parent_path().string();
  const std::string door_log_name = based_name(directory, config.log_path);
  const std::string door_log = host_form(door_log_name, state_of(door_log_name));
  std::string log_path;
  std::int16_t error = 0;
  const bool read = rebuild_log_of(rebuild_directory, log_path, error);
  const std::string rebuild_log_name = based_name(rebuild_directory, log_path);
  const std::string rebuild_log =
      read ? host_form(rebuild_log_name, state_of(rebuild_log_name)) : "";
  const std::string fix = rebuild_config_fix(check.fix_users(), path, door_log);
  if (!read) {
    check.add(path,
              "vornaq cannot read the call log's name from line 3: error " + std::to_string(error) +
                  ", " + std::string(error_meaning(error)) +
                  ": it stops before it rebuilds anything",
              fix);
  } else if (rebuild_log != door_log) {
    check.add(path,
              "line 3 " + shown(log_path) + " does not name the call log the door writes (" +
                  door_log + ", line 4 of the door's PLOVEN.CFG): vornaq would rebuild from " +
                  (rebuild_log.empty() ? std::string("no file") : rebuild_log),
              fix);
  }
}

}  // namespace

NodeCheck check_node(const std::string& directory, const CheckSetup& setup) {
  NodeCheck node;
  // Every name the door builds starts from the node's directory, as in the door's run there.
  const auto at = [&directory](std::string_view name) { return based_name(directory, name); };
  const std::string config_name(config_file_name);
  Checker check{setup.user, setup.user.name, node.findings, absolute(at(config_name))};
  if (const auto problem = unreachable_directory(directory)) {
    check.add(directory, *problem, "name the directory of a node's PLOVEN.CFG");
    return node;
  }
  if (state_of(at(config_name)).presence != Presence::found) {
    check.add(absolute(directory) + "/" + config_name, "missing",
              "write the node's six-line PLOVEN.CFG");
    return node;
  }
  NodeTask task{setup.task, "--task"};
  if (!task.task) {
    if (const Outcome<NodeFiles> files = read_node_files(directory); !files.problem)
      task = task_of_node(files.value.config, directory);
  }
  HeldRun run;
  run_held_back(run, task.task.value_or(""), "", directory);
  const Door& door = run.door;
  const Config& config = door.config;
  const DoorFiles files = door_files(config, door.task_text);
  const std::string batch_name = at(door.batch_file_name);
  const std::string drop_name = at(files.drop_file);
  const std::string register_name = at(files.register_file);
  const std::string log_name = at(config.log_path);
  const FileState drop = state_of(drop_name);

  // Root passes every permission bit, but a board seldom runs its doors as root: unless told
  // the user, root checks for the one that the board wrote the drop file as.
  host::DoorUser owner;
  if (!setup.user_named && host::is_superuser(check.user) && drop.presence == Presence::found &&
      host::owner_of(drop.host_path, owner) && !host::is_superuser(owner)) {
    check.user = owner;
    check.user_label = owner.name + " (the owner of the drop file)";
  }
  check.file(kConfigRole, at(config_name), host::Right::read, true);

  const std::string entries[] = {config.batch_dir, config.register_dir, config.node_dir,
                                 config.log_path};
  // Blanks at an entry's ends first: its separator is looked for, and put, without them.
  for (int line = 1; line <= 4; ++line) {
    const std::string& entry = entries[line - 1];
    const std::size_t first = entry.find_first_not_of(' ');
    const std::string trimmed = first == std::string::npos
                                    ? ""
                                    : entry.substr(first, entry.find_last_not_of(' ') + 1 - first);
    if (trimmed.size() != entry.size()) {
      check.add(config_name,
                "line " + std::to_string(line) + " " + shown(entry) +
                    " has blanks at its ends, which are part of the names the door builds",
                trim_line_fix(check.fix_users(), check.config_path, line));
    }
    if (line <= 3 && !is_directory_entry(trimmed)) {
      check.add(config_name,
                "line " + std::to_string(line) + " " + shown(trimmed) +
                    " lacks its trailing separator: the door puts the file name right after it; "
                    "end it with " +
                    std::string(1, entry_separator()) + ", " + shown(trimmed + entry_separator()),
                end_line_fix(check.fix_users(), check.config_path, line, entry_separator()));
    }
  }
  check.mixed_line_ends(kConfigRole.name, at(config_name),
                        door_lines(at(config_name), TextInput::accept_unix),
                        ": the door reads other lines than those meant",
                        crlf_fix(check.fix_users(), check.config_path));

  if (!task.task) {
    check.add(check.config_path,
              "the node's task is not known: the directory names end in no number and the "
              "caller-ID directory holds no single node batch file",
              "give --task (the TASK the board sets for this node), or name its configuration "
              "directory node<N> for task N, as make-nodes.sh does");
  } else {
    const FileState batch = state_of(batch_name);
    if (batch.presence == Presence::missing && task.source != "--task") {
      check.add(absolute(batch.host_path),
                "the node batch file for task " + *task.task + " (from " + task.source +
                    ") is missing: " + kBatchRole.without,
                kBatchRole.writer + " (or give --task)");
    } else {
      check.file(kBatchRole, batch_name, host::Right::read, true);
    }
  }
  // Between calls a board may hold no drop file, before its first call none: it writes one for
  // each call. The node directory is checked; the drop file's lines wait for a call.
  if (drop.presence == Presence::missing) {
    node.notes.push_back({absolute(drop.host_path),
                          "not there now: the board writes it for each call, and its lines are "
                          "checked once it is there",
                          ""});
  } else {
    check.file(kDropRole, drop_name, host::Right::read, true);
  }
  if (drop.presence == Presence::found || drop.presence == Presence::missing) {
    const std::string node_directory = directory_of(drop.host_path);
    if (check.may(kNodeRole, node_directory, host::Right::make_entries) &&
        drop.presence == Presence::found)
      check.may({kDropRole.name, kNodeRole.without}, drop.host_path, host::Right::replace);
  }
  // A node without NWORK is fine: the minutes used count as 0.
  check.file(kNodeTimeRole, at(files.node_time_record), host::Right::read_write, false, true);
  check.file(kRegisterRole, register_name, host::Right::read_write, false);
  if (!config.log_path.empty()) check.file(kLogRole, log_name, host::Right::read_write, false);
  check.text_end("register", register_name);
  check.text_end("call log", log_name);

  const DoorLines batch_lines = door_lines(batch_name, TextInput::accept_unix);
  if (batch_lines.count > 0 && !batch_lines.with_lf.empty() && batch_lines.with_lf[0] == 1) {
    check.mixed_line_ends("node batch file", batch_name, batch_lines,
                          ": the caller line runs on into the next line",
                          "have the front end write the batch file with one kind of line end");
  }

  if (!door.caller_line.empty() && door.caller_line.find('\n') == std::string::npos) {
    std::string limit = door.time_limit_text;
    if (limit.ends_with(' ')) limit.pop_back();
    if (limit.empty() || limit.find_first_not_of("0123456789.") != std::string::npos ||
        limit.find_first_of("0123456789") == std::string::npos) {
      check.add(absolute(state_of(batch_name).host_path),
                "field 4 of the caller line " + shown(door.caller_line) + " is " + shown(limit) +
                    ", not a number: the time limit reads as 0 and line 19 of DOOR.SYS falls "
                    "below zero",
                "have the front end write seven fields separated by single blanks, the time "
                "limit in field 4");
    }
  }

  if (drop.presence == Presence::found) {
    const std::string drop_path = absolute(drop.host_path);
    const DoorLines lines = door_lines(drop_name, TextInput::accept_unix);
    check.mixed_line_ends("drop file", drop_name, lines,
                          ": the door takes other lines for the name, the city and the data "
                          "phone, and rewrites other lines than 15 and 19",
                          "set the board (or the wrapper that copies the drop file) to write it "
                          "with one kind of line end throughout");
    const bool phone_line_mixed =
        !lines.with_lf.empty() && lines.with_lf.front() <= drop_phone_line;
    if (lines.too_long_at > 0) {
      check.add(drop_path,
                "line " + std::to_string(lines.too_long_at) + " is longer than the " +
                    std::to_string(max_text_length) +
                    " bytes a text holds: the door cannot copy it, so a matching caller is "
                    "registered but DOOR.SYS is not rewritten and he never gets the raise",
                "set the board to write the drop file with lines of their usual length");
    } else if (lines.opened && lines.count < drop_lines_rewritten) {
      check.add(drop_path,
                "the drop file has " + std::to_string(lines.count) + " lines, fewer than the " +
                    std::to_string(drop_lines_rewritten) +
                    " the door rewrites: a matching caller is registered but DOOR.SYS is not "
                    "rewritten, so he never gets the raise (and is known from then on)",
                "set the board to write the whole DOOR.SYS (31 or 52 lines)");
    }
    const std::string phone = number_key(door.phone_raw);
    const bool digits_only =
        phone.size() >= 7 && phone.find_first_not_of("0123456789") == std::string::npos;
    if (!phone_line_mixed && lines.count >= drop_phone_line &&
        (!digits_only || phone == "1234567890")) {
      check.add(drop_path,
                "line 13 " + shown(door.phone_raw) +
                    " is not a telephone number (a name, or a placeholder): no caller matches it",
                "set the board to write the caller's data phone number on line 13");
    }

    // A caller line older than the drop file is left from an earlier call: whoever calls next
    // and types its number is verified with it.
    const FileState batch = state_of(batch_name);
    std::int64_t batch_time = 0, drop_time = 0;
    if (batch.presence == Presence::found && holds_digit(door.caller_number) &&
        host::modified_at(batch.host_path, batch_time) &&
        host::modified_at(drop.host_path, drop_time) &&
        drop_time - batch_time > caller_line_slack_seconds) {
      check.add(absolute(batch.host_path),
                "the caller line was written " + age_text(drop_time - batch_time) +
                    " before the drop file, so it is left from an earlier call: the next caller "
                    "who types " +
                    shown(door.caller_number) + " as his data phone is verified",
                "have the node's wrapper write the caller line for each call (ploven "
                "callerline) and leave it without a number after the door has run");
    }
  }

  if (const Outcome<std::string> read = read_named_file(register_name); !read.problem) {
    int line_number = 0;
    for (const TextLine& line : appended_lines(read.value).lines) {
      ++line_number;
      if (line.text.empty() || (line.text.front() != ' ' && line.text.back() != ' ')) continue;
      check.add(absolute(state_of(register_name).host_path),
                "line " + std::to_string(line_number) + " " + shown(line.text) +
                    " has blanks around the number: the door never matches it",
                "ploven remove --config " + sysop::quoted(absolute(directory)) + " " +
                    sysop::quoted(number_key(line.text)));
    }
  }
  check.lf_line_ends("register", register_name,
                     "the door reads them as one line and never matches their numbers");
  if (!config.log_path.empty()) {
    check.lf_line_ends("call log", log_name,
                       "vornaq reads them as one line and takes at most one number from them");
  }

  check_rebuild_config(check, config, directory);

  if (drop.presence == Presence::found || drop.presence == Presence::missing)
    node.node_directory = directory_of(drop.host_path);
  return node;
}

}  // namespace ploven::sysop
