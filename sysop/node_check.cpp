// The checks of one node, over the values the door's own steps read (writes held back).
#include "sysop/node_check.h"

#include <filesystem>

#include "support/host.h"
#include "sysop/file_state.h"
#include "sysop/held_run.h"
#include "sysop/register_lines.h"
#include "sysop/visible.h"

namespace ploven::sysop {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t append_scan_back = 256;

std::string shown(std::string_view bytes) {
  std::string text(1, '"');
  text += visible(bytes);
  text += '"';
  return text;
}

bool is_directory_entry(std::string_view entry) {
  return entry.empty() || entry.ends_with('\\') || entry.ends_with('/') || entry.ends_with(':');
}

// The host path from the root, links resolved; empty for an empty one.
std::string absolute(const std::string& host_path) {
  if (host_path.empty()) return "";
  std::error_code error;
  const fs::path whole = fs::absolute(host_path, error);
  if (error) return host_path;
  const fs::path path = fs::weakly_canonical(whole, error);
  return error ? whole.string() : path.string();
}

struct Checker {
  std::vector<Finding>& findings;
  void add(std::string file, std::string problem, std::string fix) {
    findings.push_back({std::move(file), std::move(problem), std::move(fix)});
  }

  // A file the door opens with `access`: its directories, and whether this user may.
  void file(const std::string& role, const std::string& name, host::Access access,
            bool must_exist) {
    const FileState state = state_of(name);
    if (state.presence == Presence::directory_missing) {
      add(state.missing_directory,
          "the directory of the " + role + " " + shown(name) + " is missing",
          "make the directory, or correct PLOVEN.CFG");
      return;
    }
    if (state.presence == Presence::missing) {
      if (must_exist)
        add(state.host_path, "the " + role + " is missing",
            "check that the board (or the caller-ID front end) writes it there");
      return;
    }
    if (state.presence != Presence::found) return;
    host::File opened;
    const DosError error = host::open_existing(name, access, host::Share::deny_none, opened);
    if (error == DosError::access_denied) {
      add(state.host_path,
          "this user cannot " +
              std::string(access == host::Access::read ? "read" : "read and write") + " the " +
              role,
          "give the user the board runs the door as the right to it");
    }
  }

  // A text the door scans to its end and appends to.
  void text_end(const std::string& role, const std::string& name) {
    std::string bytes, reason;
    if (!read_named_file(name, bytes, reason)) return;
    const std::size_t ctrl_z = bytes.find('\x1a');
    if (ctrl_z == std::string::npos || ctrl_z + 1 == bytes.size()) return;
    std::string problem = "the " + role + "'s text ends at a Ctrl-Z at byte " +
                          std::to_string(ctrl_z) + " of " + std::to_string(bytes.size());
    problem += bytes.size() - ctrl_z > append_scan_back
                   ? ": the door never reads the lines after it, nor the ones it appends, so "
                     "the same callers are verified on every call"
                   : ": the bytes after it stay behind the next appended line";
    add(state_of(name).host_path, problem, "remove the Ctrl-Z byte (code 26) with an editor");
  }
};

}  // namespace

NodeCheck check_node(const std::string& directory, const std::optional<std::string>& task) {
  NodeCheck node;
  Checker check{node.findings};
  std::string reason;
  if (!enter_directory(directory, reason)) {
    check.add(directory, reason, "name the directory of a node's PLOVEN.CFG");
    return node;
  }
  if (state_of("PLOVEN.CFG").presence != Presence::found) {
    check.add(directory + "/PLOVEN.CFG", "missing", "write the node's six-line PLOVEN.CFG");
    return node;
  }
  HeldRun run;
  run_held_back(run, task, "");
  const Door& door = run.door;
  const Config& config = door.config;

  const std::string entries[] = {config.batch_dir, config.register_dir, config.node_dir,
                                 config.log_path};
  for (int line = 1; line <= 4; ++line) {
    const std::string& entry = entries[line - 1];
    if (line <= 3 && !is_directory_entry(entry)) {
      check.add("PLOVEN.CFG",
                "line " + std::to_string(line) + " " + shown(entry) +
                    " lacks its trailing separator: the door puts the file name right after it",
                "end the line with \\ (" + shown(entry + "\\") + ")");
    }
    if (!entry.empty() && (entry.front() == ' ' || entry.back() == ' ')) {
      check.add("PLOVEN.CFG",
                "line " + std::to_string(line) + " " + shown(entry) +
                    " has blanks at its ends, which are part of the names the door builds",
                "take the blanks away");
    }
  }

  check.file("node batch file", door.batch_file_name, host::Access::read, true);
  check.file("drop file", config.node_dir + "DOOR.SYS", host::Access::read, true);
  check.file("node time record", config.node_dir + "NWORK\\DOORS.TMP", host::Access::read_write,
             false);
  const std::string register_name = config.register_dir + "MWORK\\PLOVEN.DAT";
  check.file("register", register_name, host::Access::read_write, false);
  if (!config.log_path.empty())
    check.file("call log", config.log_path, host::Access::read_write, false);
  check.text_end("register", register_name);
  check.text_end("call log", config.log_path);

  if (!door.caller_line.empty()) {
    std::string limit = door.time_limit_text;
    if (limit.ends_with(' ')) limit.pop_back();
    if (limit.empty() || limit.find_first_not_of("0123456789.") != std::string::npos ||
        limit.find_first_of("0123456789") == std::string::npos) {
      check.add(state_of(door.batch_file_name).host_path,
                "field 4 of the caller line " + shown(door.caller_line) + " is " + shown(limit) +
                    ", not a number: the time limit reads as 0 and line 19 of DOOR.SYS falls "
                    "below zero",
                "have the front end write seven fields separated by single blanks, the time "
                "limit in field 4");
    }
  }
  const std::string phone = register_form(door.phone_raw);
  const bool digits_only =
      phone.size() >= 7 && phone.find_first_not_of("0123456789") == std::string::npos;
  if (state_of(config.node_dir + "DOOR.SYS").presence == Presence::found &&
      (!digits_only || phone == "1234567890")) {
    check.add(state_of(config.node_dir + "DOOR.SYS").host_path,
              "line 13 " + shown(door.phone_raw) +
                  " is not a telephone number (a name, or a placeholder): no caller matches it",
              "set the board to write the caller's data phone number on line 13");
  }

  std::string bytes;
  if (read_named_file(register_name, bytes, reason)) {
    int line_number = 0;
    for (const TextLine& line : appended_lines(bytes).lines) {
      ++line_number;
      if (line.text.empty() || (line.text.front() != ' ' && line.text.back() != ' ')) continue;
      check.add(state_of(register_name).host_path,
                "line " + std::to_string(line_number) + " " + shown(line.text) +
                    " has blanks around the number: the door never matches it",
                "ploven remove " + register_form(line.text) +
                    " (the caller is verified again on the next call)");
    }
  }

  // vornaq runs in the register's directory with a PLOVEN.CFG of its own; its line 3 names the
  // call log it reads.
  const std::string rebuild_config = config.register_dir + "MWORK\\PLOVEN.CFG";
  if (state_of(rebuild_config).presence == Presence::found &&
      read_named_file(rebuild_config, bytes, reason)) {
    const std::vector<TextLine> lines = text_lines(bytes).lines;
    const std::string door_log = absolute(state_of(config.log_path).host_path);
    const std::string here = fs::current_path().string();
    const std::string rebuild_directory =
        fs::path(absolute(state_of(rebuild_config).host_path)).parent_path().string();
    std::string rebuild_log;
    if (lines.size() >= 3 && enter_directory(rebuild_directory, reason)) {
      rebuild_log = absolute(state_of(lines[2].text).host_path);
      enter_directory(here, reason);
    }
    if (rebuild_log != door_log) {
      check.add(state_of(rebuild_config).host_path,
                "line 3 " + shown(lines.size() >= 3 ? lines[2].text : "") +
                    " does not name the call log the door writes (" + shown(config.log_path) +
                    ", line 4 of the door's PLOVEN.CFG): vornaq would rebuild from another file",
                "name the door's call log on line 3, as seen from " + rebuild_directory);
    }
  }

  const FileState node_dir = state_of(config.node_dir + "DOOR.SYS");
  if (node_dir.presence == Presence::found || node_dir.presence == Presence::missing)
    node.node_directory = fs::path(absolute(node_dir.host_path)).parent_path().string();
  return node;
}

}  // namespace ploven::sysop
