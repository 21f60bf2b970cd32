// libFuzzer target: the whole door over arbitrary PLOVEN.CFG, node batch file, DOOR.SYS and node
// time record, run in this process over a board of files in memory (memory_effects.h).
//
// The input is split at each "|||" into the parts PLOVEN.CFG, CALLERID/DERIZ1.BAT,
// NODE1/DOOR.SYS, NODE1/NWORK/DOORS.TMP, DATA/MWORK/PLOVEN.DAT (the register) and
// LOGS/PLOVEN.LOG (the call log); a part the input does not reach is a file that does not
// exist. "{root}" in PLOVEN.CFG stands for the board's absolute path. A configuration that could
// name a file outside the board (a ".." anywhere, a line that starts with "\" or "/") is not
// run: the door writes where its configuration says.
//
// Checked after every run: the door ended with 0, 90 or 100, and not stopped by a run-time error
// unless the configuration names the console device (whose messages it would then share); it
// wrote nothing on the console unless the configuration names it; after 0 and 90 every file is
// as it was (a missing node time record may be created empty). After 100, for each of the
// register, the call log and the drop file that no other of the door's names shares: the
// register and the call log are as they were or have one whole line (ending in CR LF) appended
// by the append rule; the drop file is as it was or a complete rewrite (at least 19 lines,
// ending in a line end); the scratch file of the rewrite is gone. A door that hangs is
// libFuzzer's timeout, a memory error or undefined behaviour its crash.
#include <fcntl.h>
#include <sanitizer/common_interface_defs.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/door.h"
#include "fuzz_support.h"
#include "memory_effects.h"
#include "support/channels/textfile.h"
#include "support/run/door_frame.h"
#include "support/run/process_frame.h"
#include "support/run/runtime.h"
#include "support/values/dos_name.h"

namespace {

using namespace ploven;
using fuzzing::escaped;
using fuzzing::finding;
using fuzzing::MemoryEffects;

using Tree = std::map<std::string, std::string>;  // by host path relative to the board

constexpr std::string_view part_separator = "|||";
constexpr std::array<std::string_view, 6> part_files = {"PLOVEN.CFG",
                                                        "CALLERID/DERIZ1.BAT",
                                                        "NODE1/DOOR.SYS",
                                                        "NODE1/NWORK/DOORS.TMP",
                                                        "DATA/MWORK/PLOVEN.DAT",
                                                        "LOGS/PLOVEN.LOG"};
constexpr std::array<std::string_view, 4> board_directories = {"CALLERID", "NODE1/NWORK",
                                                               "DATA/MWORK", "LOGS"};
// The board in memory. No host path lies under a device, so the library's few host look-ups of
// a name that do not go through the run's effects (whether a register was replaced while its
// lock was waited for) fail at once instead of listing a host directory.
const std::string root = "/dev/null/board";

std::string folded(std::string_view path) {
  std::string out(path);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::vector<std::string> split_parts(std::string_view input) {
  std::vector<std::string> parts;
  while (parts.size() + 1 < part_files.size()) {
    const std::size_t at = input.find(part_separator);
    if (at == std::string_view::npos) break;
    parts.emplace_back(input.substr(0, at));
    input.remove_prefix(at + part_separator.size());
  }
  parts.emplace_back(input);
  return parts;
}

// Whether the configuration keeps every name inside the board.
bool stays_in_board(std::string_view config) {
  if (config.find("..") != std::string_view::npos) return false;
  for (std::size_t i = 0; i < config.size(); ++i) {
    const bool line_start = i == 0 || config[i - 1] == '\r' || config[i - 1] == '\n';
    if (line_start && (config[i] == '\\' || config[i] == '/')) return false;
  }
  return true;
}

std::string with_root(std::string config, const std::string& root) {
  constexpr std::string_view marker = "{root}";
  for (std::size_t at = 0; (at = config.find(marker, at)) != std::string::npos; at += root.size())
    config.replace(at, marker.size(), root);
  return config;
}

// The board that the input describes.
MemoryEffects board_of(const std::vector<std::string>& parts) {
  MemoryEffects board;
  for (const std::string_view directory : board_directories)
    board.add_directory(root + "/" + std::string(directory));
  for (std::size_t i = 0; i < parts.size(); ++i) {
    board.add_file(root + "/" + std::string(part_files[i]),
                   i == 0 ? with_root(parts[0], root) : parts[i]);
  }
  return board;
}

Tree tree_of(const MemoryEffects& board) {
  Tree tree;
  for (auto& [path, bytes] : board.files())
    tree[path.starts_with(root + "/") ? path.substr(root.size() + 1) : path] = std::move(bytes);
  return tree;
}

// The door's names for the files it writes, as the host path each stands for on this board
// (relative to the board), read from PLOVEN.CFG the way the door reads it.
struct Roles {
  std::optional<std::string> register_file;
  std::optional<std::string> log_file;
  std::optional<std::string> drop_file;
  std::optional<std::string> scratch_file;
};

// A name as the open operations take it: its first 255 bytes (a wildcard among them fails the
// open), then up to a NUL; a device prefix names no file.
std::optional<std::string> board_path(const MemoryEffects& board, std::string_view dos_name) {
  dos_name = dos_name.substr(0, std::min<std::size_t>(dos_name.size(), 255));
  if (has_wildcard(dos_name)) return std::nullopt;
  dos_name = dos_name.substr(0, std::min(dos_name.find('\0'), dos_name.size()));
  const std::string upper = folded(dos_name);
  for (const std::string_view device : {"NULL:", "KYBD:", "SCRN:", "CONS:", "LPT1:", "LPT2:",
                                        "LPT3:", "COM1:", "COM2:", "COM3:", "COM4:"}) {
    if (upper.starts_with(device)) return std::nullopt;
  }
  if (dos_name.empty()) return std::nullopt;
  std::string host_path;
  bool exists = false;
  if (board.resolve(based_name(root, dos_name), host_path, exists) != DosError::none)
    return std::nullopt;
  if (!host_path.starts_with(root + "/")) return std::nullopt;
  return host_path.substr(root.size() + 1);
}

Roles roles_of(MemoryEffects& board) {
  std::array<Text, 4> lines;
  {
    RunContext context;
    context.effects = &board;
    context.base_directory = root;
    const DoorFrameScope frame(context);
    if (step([&] { open_input(1, "PLOVEN.CFG", TextInput::accept_unix); })) {
      for (Text& line : lines) step([&] { line = read_line(1); });
    }
  }
  const auto& [batch_dir, register_dir, node_dir, log_path] = lines;
  (void)batch_dir;
  return {board_path(board, register_dir + "MWORK\\PLOVEN.DAT"), board_path(board, log_path),
          board_path(board, node_dir + "DOOR.SYS"), board_path(board, node_dir + "PLOVCHK.TMP")};
}

// Where the append rule starts writing: the first Ctrl-Z of the last 256 bytes, or the end.
std::size_t append_position(std::string_view bytes) {
  const std::size_t from = bytes.size() > 256 ? bytes.size() - 256 : 0;
  const std::size_t z = bytes.find('\x1a', from);
  return z == std::string_view::npos ? bytes.size() : z;
}

// `after` is `before` with one line (no CR, no Ctrl-Z, then CR LF) written by the append rule,
// after a line end for a last line that had none.
bool one_line_appended(std::string_view before, std::string_view after) {
  std::size_t at = append_position(before);
  if (after.substr(0, at) != before.substr(0, at)) return false;
  const bool ended = at == 0 || before[at - 1] == '\r' ||
                     (before[at - 1] == '\n' && at >= 2 && before[at - 2] == '\r');
  if (!ended) {
    if (after.substr(at, 2) != "\r\n") return false;
    at += 2;
  }
  const std::size_t cr = after.find('\r', at);
  if (cr == std::string_view::npos || cr + 1 >= after.size() || after[cr + 1] != '\n') return false;
  if (after.substr(at, cr - at).find('\x1a') != std::string_view::npos) return false;
  const std::size_t end = cr + 2;
  return after.size() == std::max(before.size(), end) &&
         after.substr(end) == before.substr(std::min(end, before.size()));
}

// A rewritten drop file: at least 19 whole lines, with CR LF, or with LF alone in Unix text.
bool complete_drop_file(std::string_view bytes) {
  const bool unix_text = bytes.find('\r') == std::string_view::npos;
  const std::string_view line_end = unix_text ? "\n" : "\r\n";
  if (!bytes.ends_with(line_end)) return false;
  std::size_t lines = 0;
  for (std::size_t at = 0; (at = bytes.find(line_end, at)) != std::string_view::npos;
       at += line_end.size())
    ++lines;
  // In DOS text every CR ends a line.
  const auto crs = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\r'));
  return lines >= 19 && (unix_text || crs == lines);
}

// The door's console: while a run that may open it lasts, standard error is a memory file of its
// own that starts empty, so that the console reads and writes alike in every run, whatever this
// process's standard error is. The sanitizers report on the real standard error all the time.
class Console {
 public:
  explicit Console(bool named) : named_(named) {
    if (!named_) return;
    memory_ = ::memfd_create("ploven-console", MFD_CLOEXEC);
    if (memory_ < 0 || ::dup2(memory_, STDERR_FILENO) < 0) finding("cannot catch the console");
  }
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;
  ~Console() { restore(); }

  // What the run wrote, standard error being the real one again.
  std::string written() {
    restore();
    std::string bytes;
    if (memory_ < 0) return bytes;
    char buffer[4096];
    for (off_t at = 0;;) {
      const ssize_t n = ::pread(memory_, buffer, sizeof buffer, at);
      if (n <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(n));
      at += n;
    }
    ::close(memory_);
    memory_ = -1;
    return bytes;
  }

  static void keep_real_error() {
    real_error() = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 10);
    if (real_error() < 0) finding("cannot keep standard error");
    __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(real_error())));
  }

 private:
  static int& real_error() {
    static int fd = -1;
    return fd;
  }
  void restore() {
    if (named_ && ::dup2(real_error(), STDERR_FILENO) < 0) std::abort();
    named_ = false;
  }

  bool named_;
  int memory_ = -1;
};

struct Run {
  int exit_code = -1;
  std::int16_t stopped_by = 0;  // the run-time error that stopped the door
  std::string err;
};

// As plovchk runs it, with no command tail: to its end, every channel closed.
Run run_door(MemoryEffects& board, bool console_named) {
  Run run;
  RunContext context;
  context.effects = &board;
  context.stop = StopPolicy::return_to_caller;
  context.base_directory = root;
  context.on_abandoned = [&run](const AbandonedStep& step) {
    if (step.stops) run.stopped_by = step.number;
  };
  Console console(console_named);
  Door door;
  {
    const DoorFrameScope frame(context);
    try {
      run.exit_code = run_door(door, context);
    } catch (const ProgramStopped& stopped) {
      run.exit_code = stopped.exit_code;
    }
  }
  run.err = console.written();
  return run;
}

class Check {
 public:
  Check(const std::vector<std::string>& parts, const Run& run) : parts_(parts), run_(run) {}

  [[noreturn]] void fail(const std::string& what) const {
    std::string report = what + "\nexit code " + std::to_string(run_.exit_code);
    for (std::size_t i = 0; i < parts_.size(); ++i)
      report += "\n" + std::string(part_files[i]) + ": " + escaped(parts_[i]);
    report += "\nconsole: " + escaped(run_.err, 4000);
    finding(report);
  }

 private:
  const std::vector<std::string>& parts_;
  const Run& run_;
};

const std::string* file_in(const Tree& tree, const std::optional<std::string>& path) {
  if (!path) return nullptr;
  const auto found = tree.find(*path);
  return found == tree.end() ? nullptr : &found->second;
}

}  // namespace

// The door's task; its standard input is the null device, as when the board starts it. A write
// past the size limit is short, as on a full disk.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ::setenv("TASK", "1", 1);
  const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (null < 0 || ::dup2(null, STDIN_FILENO) < 0) finding("cannot open the null device");
  ::close(null);
  Console::keep_real_error();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> parts =
      split_parts(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!stays_in_board(parts[0])) return -1;

  MemoryEffects board = board_of(parts);
  const Tree before = tree_of(board);
  const std::string config = folded(parts[0]);
  const bool console_named =
      config.find("CONS:") != std::string::npos || config.find("SCRN:") != std::string::npos;
  const Run run = run_door(board, console_named);
  const Tree after = tree_of(board);
  const Check check(parts, run);

  if (run.stopped_by != 0 && !console_named)
    check.fail("the door stopped with run-time error " + std::to_string(run.stopped_by));
  if (run.exit_code != 0 && run.exit_code != 90 && run.exit_code != 100)
    check.fail("the door ended with exit code " + std::to_string(run.exit_code));
  if (!run.err.empty() && !console_named) check.fail("the door wrote on standard error");

  for (const auto& [path, bytes] : before) {
    const auto now = after.find(path);
    if (now == after.end()) check.fail(path + " is gone");
    if (run.exit_code != 100 && now->second != bytes) check.fail(path + " changed");
  }
  for (const auto& [path, bytes] : after) {
    if (run.exit_code != 100 && !before.contains(path) && !bytes.empty())
      check.fail("new file " + path + " is not empty");
  }
  if (run.exit_code != 100) return 0;

  // The names as the door found them: on the board as it was before the run.
  MemoryEffects board_before = board_of(parts);
  const Roles roles = roles_of(board_before);
  // The files the door writes, where no other of its names stands for the same file.
  std::map<std::string, int> names_of_path;
  for (const auto* role :
       {&roles.register_file, &roles.log_file, &roles.drop_file, &roles.scratch_file}) {
    if (*role) ++names_of_path[**role];
  }
  auto alone = [&](const std::optional<std::string>& path) {
    return path && names_of_path[*path] == 1;
  };
  for (const auto* role : {&roles.register_file, &roles.log_file}) {
    if (!alone(*role)) continue;
    const std::string* old_bytes = file_in(before, *role);
    const std::string* new_bytes = file_in(after, *role);
    if (old_bytes != nullptr && new_bytes == nullptr) check.fail(**role + " is gone");
    if (new_bytes == nullptr || (old_bytes != nullptr && *new_bytes == *old_bytes)) continue;
    if (!one_line_appended(old_bytes == nullptr ? std::string_view() : *old_bytes, *new_bytes))
      check.fail(**role + " did not get one whole line: " + escaped(*new_bytes));
  }
  if (alone(roles.drop_file)) {
    const std::string* old_bytes = file_in(before, roles.drop_file);
    const std::string* new_bytes = file_in(after, roles.drop_file);
    if ((old_bytes == nullptr) != (new_bytes == nullptr)) check.fail("the drop file came or went");
    if (new_bytes != nullptr && *new_bytes != *old_bytes && !complete_drop_file(*new_bytes))
      check.fail("the drop file is not complete: " + escaped(*new_bytes));
  }
  if (alone(roles.scratch_file) && file_in(after, roles.scratch_file) != nullptr)
    check.fail("the scratch file " + *roles.scratch_file + " is left");
  // A register or call log that the configuration names like a scratch file is none.
  for (const auto& [path, bytes] : after) {
    const std::string name = path.substr(path.rfind('/') + 1);
    const bool door_file = path == roles.register_file || path == roles.log_file;
    if (!before.contains(path) && !door_file && name.starts_with("PLOV") && name.ends_with(".TMP"))
      check.fail("a scratch file " + path + " is left");
  }
  return 0;
}
