// libFuzzer target: the whole door over arbitrary PLOVEN.CFG, node batch file, DOOR.SYS and node
// time record, run as a child process (the sanitized build) in a scratch board.
//
// The input is split at each "|||" into the parts PLOVEN.CFG, CALLERID/DERIZ1.BAT,
// NODE1/DOOR.SYS, NODE1/NWORK/DOORS.TMP, DATA/MWORK/PLOVEN.DAT (the register) and
// LOGS/PLOVEN.LOG (the call log); a part the input does not reach is a file that does not
// exist. "{root}" in PLOVEN.CFG stands for the board's absolute path. A configuration that could
// name a file outside the board (a ".." anywhere, a line that starts with "\" or "/") is not
// run: the door writes where its configuration says. The edges that the door takes in a run
// (door_coverage.cpp) count as features of the input, as the edges of this process do.
//
// Checked after every run: the door ended by itself within a few seconds with 0, 90 or 100; it
// wrote nothing on standard output, nor on standard error unless the configuration names the
// console device; after 0 and 90 every file is as it was (a missing node time record may be
// created empty). After 100, for each of the register, the call log and the drop file that no
// other of the door's names shares: the register and the call log are as they were or have one
// whole line (ending in CR LF) appended by the append rule; the drop file is as it was or a
// complete rewrite (at least 19 lines, ending in a line end); the scratch file of the rewrite
// is gone.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door_coverage.h"
#include "fuzz_support.h"
#include "support/dos_name.h"
#include "support/host.h"
#include "support/process_frame.h"
#include "support/runtime.h"
#include "support/textfile.h"

namespace {

using namespace ploven;
using fuzzing::escaped;
using fuzzing::finding;
namespace fs = std::filesystem;

using Tree = std::map<std::string, std::string>;  // by path relative to the board, letters folded

constexpr std::string_view part_separator = "|||";
constexpr std::array<std::string_view, 6> part_files = {"PLOVEN.CFG",
                                                        "CALLERID/DERIZ1.BAT",
                                                        "NODE1/DOOR.SYS",
                                                        "NODE1/NWORK/DOORS.TMP",
                                                        "DATA/MWORK/PLOVEN.DAT",
                                                        "LOGS/PLOVEN.LOG"};
constexpr std::array<std::string_view, 4> board_directories = {"CALLERID", "NODE1/NWORK",
                                                               "DATA/MWORK", "LOGS"};
constexpr unsigned door_seconds = 5;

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

Tree tree_of(const fs::path& root) {
  Tree tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file())
      tree[folded(fs::relative(entry.path(), root).string())] =
          fuzzing::read_whole_file(entry.path());
  }
  return tree;
}

// The door's names for the files it writes, as the host path each stands for on this board
// (folded, relative to the board), read from PLOVEN.CFG the way the door reads it.
struct Roles {
  std::optional<std::string> register_file;
  std::optional<std::string> log_file;
  std::optional<std::string> drop_file;
  std::optional<std::string> scratch_file;
};

// A name as the open operations take it: its first 255 bytes (a wildcard among them fails the
// open), then up to a NUL; a device prefix names no file.
std::optional<std::string> board_path(const std::string& root, std::string_view dos_name) {
  dos_name = dos_name.substr(0, std::min<std::size_t>(dos_name.size(), 255));
  if (has_wildcard(dos_name)) return std::nullopt;
  dos_name = dos_name.substr(0, std::min(dos_name.find('\0'), dos_name.size()));
  const std::string upper = folded(dos_name);
  for (const std::string_view device : {"NULL:", "KYBD:", "SCRN:", "CONS:", "LPT1:", "LPT2:",
                                        "LPT3:", "COM1:", "COM2:", "COM3:", "COM4:"}) {
    if (upper.starts_with(device)) return std::nullopt;
  }
  if (dos_name.empty()) return std::nullopt;
  const DosName dos = split_dos_name(dos_name);
  const std::string name =
      dos.absolute ? std::string(dos_name) : root + "/" + std::string(dos_name);
  std::string host_path;
  bool exists = false;
  if (host::resolve_name(name, host_path, exists) != DosError::none) return std::nullopt;
  if (!host_path.starts_with(root + "/")) return std::nullopt;
  return folded(std::string_view(host_path).substr(root.size() + 1));
}

Roles roles_of(const std::string& root) {
  std::array<Text, 4> lines;
  reset_process_frame();
  continue_on_error();
  if (step([&] { open_input(1, root + "/PLOVEN.CFG", TextInput::accept_unix); })) {
    for (Text& line : lines) step([&] { line = read_line(1); });
  }
  reset_process_frame();
  const auto& [batch_dir, register_dir, node_dir, log_path] = lines;
  (void)batch_dir;
  return {board_path(root, register_dir + "MWORK\\PLOVEN.DAT"), board_path(root, log_path),
          board_path(root, node_dir + "DOOR.SYS"), board_path(root, node_dir + "PLOVCHK.TMP")};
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

// The door's edges of the last run, which libFuzzer takes as features of the input besides the
// edges of this process.
__attribute__((used, section("__libfuzzer_extra_counters")))
std::uint8_t door_edges[fuzzing::door_edge_count];

// The file the sanitized door counts its edges in (see door_coverage.cpp), mapped here.
struct SharedEdges {
  std::string path;
  std::uint8_t* counts = nullptr;
};

const SharedEdges& shared_edges() {
  static const SharedEdges edges = [] {
    SharedEdges made;
    made.path = (fuzzing::scratch_directory() / "door-edges").string();
    fuzzing::write_whole_file(made.path, std::string(fuzzing::door_edge_count, '\0'));
    const int fd = ::open(made.path.c_str(), O_RDWR | O_CLOEXEC);
    void* shared = fd < 0 ? MAP_FAILED
                          : ::mmap(nullptr, fuzzing::door_edge_count, PROT_READ | PROT_WRITE,
                                   MAP_SHARED, fd, 0);
    if (shared == MAP_FAILED) finding("cannot map " + made.path);
    ::close(fd);
    made.counts = static_cast<std::uint8_t*>(shared);
    return made;
  }();
  return edges;
}

struct Run {
  bool hung = false;
  int exit_code = -1;
  int signal = 0;
  std::string out;
  std::string err;
};

Run run_door(const fs::path& board, const fs::path& scratch) {
  static const std::string program = PLOVCHK_SANITIZED_PATH;
  static std::vector<std::string> environment = [] {
    std::vector<std::string> entries = {
        // Leaks are left to the valgrind runs of the scenarios: the check costs half of every run.
        "TASK=1", "ASAN_OPTIONS=exitcode=99:detect_leaks=0",
        "UBSAN_OPTIONS=exitcode=99:print_stacktrace=1",
        "PLOVEN_DOOR_COVERAGE=" + shared_edges().path};
    // The door's environment has no PATH to find the symbolizer of its reports by.
    if (const std::string_view symbolizer = LLVM_SYMBOLIZER_PATH; !symbolizer.empty())
      entries.push_back("ASAN_SYMBOLIZER_PATH=" + std::string(symbolizer));
    return entries;
  }();
  const std::string out_path = (scratch / "out").string();
  const std::string err_path = (scratch / "err").string();
  const std::string directory = board.string();

  std::vector<char*> argv{const_cast<char*>(program.c_str()), nullptr};
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  std::memset(shared_edges().counts, 0, fuzzing::door_edge_count);
  // posix_spawn does not copy this large process the way fork does.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) finding("cannot start " + program);

  // A door that hangs is killed and is a finding.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  bool hung = false;
  if (pidfd >= 0) {
    pollfd ended{pidfd, POLLIN, 0};
    int ready;
    do {
      ready = ::poll(&ended, 1, static_cast<int>(door_seconds * 1000));
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) {
      hung = true;
      ::kill(pid, SIGKILL);
    }
    ::close(pidfd);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) finding("waitpid failed");
  }
  std::memcpy(door_edges, shared_edges().counts, fuzzing::door_edge_count);
  Run run;
  run.hung = hung;
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  run.out = fuzzing::read_whole_file(out_path);
  run.err = fuzzing::read_whole_file(err_path);
  return run;
}

class Check {
 public:
  Check(const std::vector<std::string>& parts, const Run& run) : parts_(parts), run_(run) {}

  [[noreturn]] void fail(const std::string& what) const {
    std::string report = what + "\nexit code " + std::to_string(run_.exit_code) + ", signal " +
                         std::to_string(run_.signal);
    for (std::size_t i = 0; i < parts_.size(); ++i)
      report += "\n" + std::string(part_files[i]) + ": " + escaped(parts_[i]);
    report += "\nstandard error: " + escaped(run_.err, 4000);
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

// The doors inherit the limit: a runaway writer meets a full disk instead of filling the
// machine's (this process writes only small files).
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ::signal(SIGXFSZ, SIG_IGN);
  const rlimit file_size{64 << 20, 64 << 20};
  ::setrlimit(RLIMIT_FSIZE, &file_size);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> parts =
      split_parts(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!stays_in_board(parts[0])) return -1;

  const fs::path& scratch = fuzzing::scratch_directory();
  const fs::path board = scratch / "board";
  const std::string root = board.string();
  std::error_code ignored;
  fs::remove_all(board, ignored);
  for (const std::string_view directory : board_directories)
    fs::create_directories(board / directory);
  for (std::size_t i = 0; i < parts.size(); ++i)
    fuzzing::write_whole_file(board / part_files[i], i == 0 ? with_root(parts[0], root) : parts[i]);

  const Tree before = tree_of(board);
  const Roles roles = roles_of(root);
  const Run run = run_door(board, scratch);
  const Tree after = tree_of(board);
  const Check check(parts, run);

  if (run.hung) check.fail("the door still ran after " + std::to_string(door_seconds) + " seconds");
  if (run.signal != 0) check.fail("the door was killed by signal " + std::to_string(run.signal));
  if (run.exit_code != 0 && run.exit_code != 90 && run.exit_code != 100)
    check.fail("the door ended with exit code " + std::to_string(run.exit_code));
  if (!run.out.empty()) check.fail("the door wrote on standard output: " + escaped(run.out));
  const std::string config = folded(parts[0]);
  const bool console_named =
      config.find("CONS:") != std::string::npos || config.find("SCRN:") != std::string::npos;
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
  for (const auto& [path, bytes] : after) {
    const std::string name = path.substr(path.rfind('/') + 1);
    if (!before.contains(path) && name.starts_with("PLOV") && name.ends_with(".TMP"))
      check.fail("a scratch file " + path + " is left");
  }
  return 0;
}
