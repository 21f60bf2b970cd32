// Faults under the built programs: full and read-only file systems, directories and files in
// each other's places, missing directories, names too long to use, and every input file
// missing, empty or cut short. Each case states the exit code and every file afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "board_support.h"

namespace ploven {
namespace {

using namespace testing;

// What a tmpfs hands out at a time; the tiny one holds 16 pages.
const std::size_t kPage = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
const std::string kTinySize = "size=" + std::to_string(16 * kPage);

// ---- Mounting the faults ----------------------------------------------------------------------

// The test process moves into a mount namespace of its own, once: what it mounts there is seen
// by the programs it starts and by no other process, and goes away with the process. Empty when
// that worked; otherwise why it did not.
const std::string& private_namespace_refused() {
  static const std::string refused = []() -> std::string {
    if (::unshare(CLONE_NEWNS) != 0)
      return std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return std::string("making the mounts private: ") + std::strerror(errno);
    return {};
  }();
  return refused;
}

// The mounts and locks of one case, taken away (innermost first) when it ends.
class FaultsInPlace {
 public:
  FaultsInPlace() = default;
  FaultsInPlace(const FaultsInPlace&) = delete;
  FaultsInPlace& operator=(const FaultsInPlace&) = delete;
  ~FaultsInPlace() {
    for (auto point = points_.rbegin(); point != points_.rend(); ++point)
      ::umount2(point->c_str(), MNT_DETACH);
    for (const int fd : locked_) ::close(fd);
  }

  // Empty when the mount was made; otherwise why not.
  std::string mount(const char* source, const std::string& target, const char* type,
                    unsigned long flags, const char* data = nullptr) {
    if (::mount(source, target.c_str(), type, flags, data) != 0)
      return "mount " + target + ": " + std::strerror(errno);
    if ((flags & MS_REMOUNT) == 0) points_.push_back(target);
    return {};
  }

  // The lock that the programs' appends take, held by another open of the file.
  void lock(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path;
    locked_.push_back(fd);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &whole), 0) << path;
  }

 private:
  std::vector<std::string> points_;
  std::vector<int> locked_;
};

enum class Kind { none, full, read_only, locked };

// A directory of the board that the run finds full (with `free_pages` pages left besides what
// its files' last pages leave) or read-only, or a file that another process holds locked for
// longer than a program waits for it.
struct Fault {
  Kind kind = Kind::none;
  std::string place;
  int free_pages = 0;
};

Fault full(std::string directory, int free_pages = 0) {
  return {Kind::full, std::move(directory), free_pages};
}
Fault read_only(std::string directory) { return {Kind::read_only, std::move(directory)}; }
Fault locked(std::string file) { return {Kind::locked, std::move(file)}; }

// Fills a file system with `path` until no page is left, then gives `free_pages` back.
void fill(const std::filesystem::path& path, int free_pages) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  const std::string page(kPage, 'F');
  off_t size = 0;
  for (ssize_t n; (n = ::write(fd, page.data(), page.size())) > 0;) size += n;
  ASSERT_EQ(::ftruncate(fd, std::max<off_t>(0, size - free_pages * static_cast<off_t>(kPage))), 0);
  ::close(fd);
  struct statvfs status {};
  ASSERT_EQ(::statvfs(path.parent_path().c_str(), &status), 0);
  ASSERT_EQ(status.f_bavail * status.f_frsize, free_pages * kPage) << "the space left";
}

// Puts the fault in place; empty when it is, otherwise why it cannot be. A full directory is
// a bind mount of a directory on a tiny tmpfs that holds a copy of its files and, outside the
// directory, the file that fills it up.
std::string apply(const Fault& fault, const std::filesystem::path& root,
                  const std::filesystem::path& scratch, FaultsInPlace& faults) {
  if (fault.kind == Kind::none) return {};
  if (fault.kind == Kind::locked) {
    faults.lock((root / fault.place).string());
    return {};
  }
  if (const std::string& refused = private_namespace_refused(); !refused.empty()) return refused;
  const std::string directory = (root / fault.place).string();
  if (fault.kind == Kind::read_only) {
    if (std::string refused = faults.mount(directory.c_str(), directory, nullptr, MS_BIND);
        !refused.empty())
      return refused;
    return faults.mount(nullptr, directory, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY);
  }
  const std::filesystem::path tiny = scratch / "tiny";
  std::filesystem::create_directories(tiny);
  if (std::string refused = faults.mount("tmpfs", tiny.string(), "tmpfs", 0, kTinySize.c_str());
      !refused.empty())
    return refused;
  std::filesystem::copy(directory, tiny / "files", std::filesystem::copy_options::recursive);
  if (std::string refused = faults.mount((tiny / "files").c_str(), directory, nullptr, MS_BIND);
      !refused.empty())
    return refused;
  fill(tiny / "filler", fault.free_pages);
  return {};
}

// ---- The boards -------------------------------------------------------------------------------

// A register of whole lines that leaves `room` bytes in its last page (`room` below 200).
std::string register_leaving(std::size_t room) {
  std::string bytes;
  while (bytes.size() + 12 + 200 < kPage) bytes += "5559876543\r\n";
  return bytes + std::string(kPage - room - bytes.size() - 2, '1') + "\r\n";
}

// A call log of whole lines that leaves `room` bytes in its last page (`room` below 200).
std::string log_leaving(std::size_t room) {
  std::string bytes;
  while (bytes.size() + kLog.size() + 300 < kPage) bytes += kLog;
  const std::string start = kLog.substr(0, kLog.find("SHELBYVILLE"));
  return bytes + start + std::string(kPage - room - bytes.size() - start.size() - 2, 'S') + "\r\n";
}

// The call log of the rebuild cases: the standard one and three callers the register lacks.
const std::string kRebuildLog = kLog + log_line("555-111-0001", "ANN", "A") +
                                log_line("555-111-0002", "BEA", "B") +
                                log_line("555-111-0003", "CAT", "C");
const std::string kRebuilt = "5551110001\r\n5551110002\r\n5551110003\r\n";

// The node's files under `directory` (a relative DOS name with its separator), named so on line
// 3 of the configuration.
BoardEdit node_in(std::string directory) {
  return [directory](Board& b) {
    const std::string host = directory.substr(0, directory.size() - 1) + "/";
    moved(kDropName, host + "DOOR.SYS")(b);
    moved(kNodeTimeName, host + "NWORK/DOORS.TMP")(b);
    config_lines({{3, directory}})(b);
  };
}

// A FIFO in the place of the file `name`, with no program at its other end.
BoardEdit fifo_at(std::string name) {
  return [name](Board& b) {
    b.files.erase(name);
    b.fifos.push_back(name);
  };
}

// A file in the place of the directory `name`; the board's files under it go.
BoardEdit file_at(std::string name) {
  return [name](Board& b) {
    std::erase_if(b.files, [&](const auto& entry) { return entry.first.starts_with(name + "/"); });
    b.files[name] = "NOT A DIRECTORY\r\n";
  };
}

// ---- The outcomes -----------------------------------------------------------------------------

Changes rewrote(std::string drop) { return {{kDropName, std::move(drop)}}; }

// ---- The table --------------------------------------------------------------------------------

enum class Program { door, rebuild };

struct FaultCase {
  std::string name;
  Program program;
  BoardEdit board;  // what differs from the standard board
  Fault fault;
  int exit_code;
  int error_shown;  // vornaq: the run-time error its stop shows; 0 for none
  Changes changes;
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

FaultCase door(std::string name, BoardEdit board, Fault fault, int exit_code, Changes changes) {
  return {.name = std::move(name),
          .program = Program::door,
          .board = std::move(board),
          .fault = std::move(fault),
          .exit_code = exit_code,
          .error_shown = 0,
          .changes = std::move(changes)};
}

// vornaq in the register's directory, over the call log kRebuildLog; it always exits with 0.
FaultCase rebuild(std::string name, BoardEdit board, Fault fault, int error_shown,
                  Changes changes) {
  const auto with_log = [board](Board& b) {
    b.files[kLogName] = kRebuildLog;
    if (board) board(b);
  };
  return {.name = std::move(name),
          .program = Program::rebuild,
          .board = with_log,
          .fault = std::move(fault),
          .exit_code = 0,
          .error_shown = error_shown,
          .changes = std::move(changes)};
}

std::vector<FaultCase> disk_full_cases() {
  const auto register_room = [](std::size_t room) {
    return file(kRegisterName, register_leaving(room));
  };
  const auto log_room = [](std::size_t room) { return file(kLogName, log_leaving(room)); };
  // A drop file of one and a half pages.
  Lines large_drop = kDrop;
  while (text(large_drop).size() < kPage * 3 / 2) large_drop.push_back(std::string(1000, 'G'));
  const auto large = file(kDropName, text(large_drop));
  // The register cases: the number is appended whole when its line fits, or not at all.
  const auto registered_in = [](std::size_t room, bool fits) {
    const std::string before = register_leaving(room);
    return plus(plus(kLogged, rewrote(rewritten("40"))),
                {{kRegisterName, fits ? before + kNumber + "\r\n" : before}});
  };
  // The call-log line takes 105 bytes: 52 in the first write, 51 in the second, then CR LF.
  const auto logged_in = [](std::size_t room, bool fits) {
    const std::string before = log_leaving(room);
    return plus(plus(kRegistered, rewrote(rewritten("40"))),
                {{kLogName, fits ? before + kNewLogLine : before}});
  };
  const auto rebuilt_in = [](std::size_t room, int keys) {
    return Changes{{kRegisterName, register_leaving(room) + kRebuilt.substr(0, 12 * keys)}};
  };
  return {
      // The new drop file cannot be written: the old one stays, the temporary file goes.
      door("node_dir_full", nullptr, full("NODE1"), 100, plus(kRegistered, kLogged)),
      door("node_dir_one_page_left_for_two", large, full("NODE1", 1), 100,
           plus(kRegistered, kLogged)),
      door("node_dir_two_pages_left_for_two", large, full("NODE1", 2), 100,
           plus(plus(kRegistered, kLogged), rewrote(rewritten("40", large_drop)))),
      // Making the empty node time record takes no page.
      door("node_dir_full_node_time_record_missing", file(kNodeTimeName, std::nullopt),
           full("NODE1"), 100, plus(plus(kRegistered, kLogged), {{kNodeTimeName, ""}})),
      door("register_dir_full_no_room", register_room(0), full(kRegisterDir), 100,
           registered_in(0, false)),
      door("register_dir_full_room_for_half_the_number", register_room(5), full(kRegisterDir), 100,
           registered_in(5, false)),
      door("register_dir_full_room_for_the_number_only", register_room(10), full(kRegisterDir), 100,
           registered_in(10, false)),
      door("register_dir_full_room_for_the_cr_only", register_room(11), full(kRegisterDir), 100,
           registered_in(11, false)),
      door("register_dir_full_room_for_the_line", register_room(12), full(kRegisterDir), 100,
           registered_in(12, true)),
      // The Ctrl-Z at the end is overwritten by the first byte of the number and comes back.
      door("register_dir_full_register_ending_in_ctrl_z",
           file(kRegisterName, register_leaving(1) + "\032"), full(kRegisterDir), 100,
           plus(plus(kLogged, rewrote(rewritten("40"))),
                {{kRegisterName, register_leaving(1) + "\032"}})),
      // The register is made, but not a byte of its first line.
      door("register_dir_full_register_missing", file(kRegisterName, std::nullopt),
           full(kRegisterDir), 100,
           plus(plus(kLogged, rewrote(rewritten("40"))), {{kRegisterName, ""}})),
      door("log_dir_full_no_room", log_room(0), full("LOGS"), 100, logged_in(0, false)),
      door("log_dir_full_room_for_part_of_the_first_write", log_room(30), full("LOGS"), 100,
           logged_in(30, false)),
      door("log_dir_full_room_for_the_first_write", log_room(52), full("LOGS"), 100,
           logged_in(52, false)),
      door("log_dir_full_room_for_part_of_the_second_write", log_room(80), full("LOGS"), 100,
           logged_in(80, false)),
      door("log_dir_full_room_for_all_but_the_line_end", log_room(103), full("LOGS"), 100,
           logged_in(103, false)),
      door("log_dir_full_room_for_all_but_the_lf", log_room(104), full("LOGS"), 100,
           logged_in(104, false)),
      door("log_dir_full_room_for_the_line", log_room(105), full("LOGS"), 100,
           logged_in(105, true)),
      door("log_dir_full_log_missing", file(kLogName, std::nullopt), full("LOGS"), 100,
           plus(plus(kRegistered, rewrote(rewritten("40"))), {{kLogName, ""}})),
      // vornaq stops at the key that does not fit; the keys before it stay, each line whole.
      rebuild("rebuild_register_dir_full_no_room", register_room(0), full(kRegisterDir), 61,
              rebuilt_in(0, 0)),
      rebuild("rebuild_register_dir_full_room_for_one_key", register_room(12), full(kRegisterDir),
              61, rebuilt_in(12, 1)),
      rebuild("rebuild_register_dir_full_room_for_two_keys_and_a_half", register_room(30),
              full(kRegisterDir), 61, rebuilt_in(30, 2)),
      rebuild("rebuild_register_dir_full_room_for_all_keys", register_room(36), full(kRegisterDir),
              0, rebuilt_in(36, 3)),
  };
}

std::vector<FaultCase> read_only_cases() {
  return {
      door("node_dir_read_only", nullptr, read_only("NODE1"), 100, plus(kRegistered, kLogged)),
      door("register_dir_read_only", nullptr, read_only(kRegisterDir), 100,
           plus(kLogged, rewrote(rewritten("40")))),
      door("log_dir_read_only", nullptr, read_only("LOGS"), 100,
           plus(kRegistered, rewrote(rewritten("40")))),
      // With the whole board read-only the door still verifies, but nothing is written.
      door("board_read_only", nullptr, read_only(""), 100, kNothing),
      rebuild("rebuild_register_dir_read_only", nullptr, read_only(kRegisterDir), 70, kNothing),
  };
}

// Another program holds the lock of an append for longer than the 5 seconds a program waits:
// the door goes on without that line, vornaq stops.
std::vector<FaultCase> lock_cases() {
  return {
      door("register_locked", nullptr, locked(kRegisterName), 100,
           plus(kLogged, rewrote(rewritten("40")))),
      door("log_locked", nullptr, locked(kLogName), 100,
           plus(kRegistered, rewrote(rewritten("40")))),
      rebuild("rebuild_register_locked", nullptr, locked(kRegisterName), 70, kNothing),
  };
}

std::vector<FaultCase> misplaced_cases() {
  return {
      door("drop_file_is_a_directory", directory_at(kDropName), {}, 0, kNothing),
      door("register_is_a_directory", directory_at(kRegisterName), {}, 100,
           plus(kLogged, rewrote(rewritten("40")))),
      door("log_is_a_directory", directory_at(kLogName), {}, 100,
           plus(kRegistered, rewrote(rewritten("40")))),
      // No minutes used: the cap is the time limit itself.
      door("node_time_record_is_a_directory", directory_at(kNodeTimeName), {}, 100, verified("60")),
      // What stands under an old scratch file's name is left alone; the rewrite takes its own.
      door("temporary_file_is_a_directory", directory_at(kTempName), {}, 100, verified("40")),
      // A FIFO is no file either: nothing waits for its other end.
      // Without a configuration there is no caller number, and an empty one verifies no one.
      door("config_is_a_fifo", fifo_at(kConfigName), {}, 0, kNothing),
      door("batch_file_is_a_fifo", fifo_at(kBatchName), {}, 0, kNothing),
      door("drop_file_is_a_fifo", fifo_at(kDropName), {}, 0, kNothing),
      door("node_time_record_is_a_fifo", fifo_at(kNodeTimeName), {}, 100, verified("60")),
      door("register_is_a_fifo", fifo_at(kRegisterName), {}, 100,
           plus(kLogged, rewrote(rewritten("40")))),
      door("log_is_a_fifo", fifo_at(kLogName), {}, 100,
           plus(kRegistered, rewrote(rewritten("40")))),
      door("temporary_file_is_a_fifo", fifo_at(kTempName), {}, 100, verified("40")),
      door("nwork_is_a_file", file_at("NODE1/NWORK"), {}, 100, verified("60")),
      door("mwork_is_a_file", file_at(kRegisterDir), {}, 100,
           plus(kLogged, rewrote(rewritten("40")))),
      door("log_dir_is_a_file", file_at("LOGS"), {}, 100,
           plus(kRegistered, rewrote(rewritten("40")))),
      door("node_dir_missing", without("NODE1"), {}, 0, kNothing),
      door("batch_dir_missing", without("CALLERID"), {}, 0, kNothing),
      door("register_dir_missing", without("DATA"), {}, 100,
           plus(kLogged, rewrote(rewritten("40")))),
      door("log_dir_missing", without("LOGS"), {}, 100,
           plus(kRegistered, rewrote(rewritten("40")))),
      rebuild("rebuild_register_is_a_directory", directory_at(kRegisterName), {}, 75, kNothing),
      rebuild("rebuild_log_is_a_directory", directory_at(kLogName), {}, 75, kNothing),
      rebuild("rebuild_log_dir_is_a_file", file_at("LOGS"), {}, 76, kNothing),
      rebuild("rebuild_config_is_a_fifo", fifo_at(kRebuildConfigName), {}, 75, kNothing),
      rebuild("rebuild_log_is_a_fifo", fifo_at(kLogName), {}, 75, kNothing),
      rebuild("rebuild_register_is_a_fifo", fifo_at(kRegisterName), {}, 75, kNothing),
  };
}

// Names longer than the 255 bytes an open uses: such a name reaches no file that a program writes
// or makes, and the drop file is rewritten only when both of its names can be used.
std::vector<FaultCase> long_name_cases() {
  const auto node = [](std::size_t length) { return std::string(length - 1, 'N') + "\\"; };
  const auto node_host = [](std::size_t length) { return std::string(length - 1, 'N') + "/"; };
  // The drop file of the node directory of `length` bytes, old or rewritten.
  const auto drop_in = [node_host](std::size_t length, std::string drop) {
    return Changes{{node_host(length) + "DOOR.SYS", std::move(drop)}};
  };
  const std::string log_dir(244, 'G');       // with "\PLOVEN.LOG": 255 bytes
  const std::string register_dir(238, 'R');  // with "\MWORK\PLOVEN.DAT": 255 bytes
  const auto logged_at = [](std::string name) { return Changes{{name, kLog + kNewLogLine}}; };
  return {
      // The temporary file's name has 255 bytes, the node time record's 259: the minutes used
      // are 0, and the drop file is rewritten.
      door("node_dir_of_244_bytes", node_in(node(244)), {}, 100,
           plus(plus(kRegistered, kLogged), drop_in(244, rewritten("60")))),
      // The drop file's name has 253 to 255 bytes, the temporary file's 256 to 258.
      door("node_dir_of_245_bytes", node_in(node(245)), {}, 100, plus(kRegistered, kLogged)),
      door("node_dir_of_247_bytes", node_in(node(247)), {}, 100, plus(kRegistered, kLogged)),
      // The drop file's name has 256 bytes: it is not found, so the numbers differ.
      door("node_dir_of_248_bytes", node_in(node(248)), {}, 0, kNothing),
      door("node_dir_of_251_bytes", node_in(node(251)), {}, 0, kNothing),
      door("log_path_of_255_bytes",
           both(config_lines({{4, log_dir + "\\PLOVEN.LOG"}}), file(log_dir + "/PLOVEN.LOG", kLog)),
           {}, 100,
           plus(plus(kRegistered, rewrote(rewritten("40"))), logged_at(log_dir + "/PLOVEN.LOG"))),
      door("log_path_of_256_bytes",
           both(config_lines({{4, log_dir + "G\\PLOVEN.LOG"}}),
                file(log_dir + "G/PLOVEN.LOG", kLog)),
           {}, 100, plus(kRegistered, rewrote(rewritten("40")))),
      door("log_path_of_300_bytes",
           both(config_lines({{4, log_dir + "\\" + std::string(44, 'G') + "\\PLOVEN.LOG"}}),
                file(log_dir + "/" + std::string(44, 'G') + "/PLOVEN.LOG", kLog)),
           {}, 100, plus(kRegistered, rewrote(rewritten("40")))),
      door("register_path_of_255_bytes",
           both(config_lines({{2, register_dir + "\\"}}),
                file(register_dir + "/MWORK/PLOVEN.DAT", kRegister)),
           {}, 100,
           plus(plus(kLogged, rewrote(rewritten("40"))),
                {{register_dir + "/MWORK/PLOVEN.DAT", kRegister + kNumber + "\r\n"}})),
      door("register_path_of_256_bytes",
           both(config_lines({{2, register_dir + "R\\"}}),
                file(register_dir + "R/MWORK/PLOVEN.DAT", kRegister)),
           {}, 100, plus(kLogged, rewrote(rewritten("40")))),
  };
}

// Every input file missing, empty, cut inside a line, or cut between the CR and the LF of a line
// end.
std::vector<FaultCase> input_cases() {
  const std::string config = text(kConfig);
  const std::string drop = text(kDrop);
  const std::string cut_in_crlf = "\r";
  // A drop file of the first 13 lines, the last without its LF.
  const std::string thirteen = text(first(kDrop, 13));
  // What the door makes of a configuration that ends inside line 4: the log is named "LOGS\PLO",
  // no security level, no bonus.
  const std::string cut_in_line_4 = config.substr(0, config.find("VEN.LOG"));
  const std::string three_lines = text(first(kConfig, 3));
  return {
      // Without a configuration every name is relative to the board's top, where none of the
      // files is: two empty numbers match, and nothing can be written.
      door("config_missing", file(kConfigName, std::nullopt), {}, 0, kNothing),
      door("config_empty", file(kConfigName, ""), {}, 0, kNothing),
      door("config_cut_in_line_3", file(kConfigName, config.substr(0, config.find("E1\\"))), {}, 0,
           kNothing),
      door("config_cut_in_line_4", file(kConfigName, cut_in_line_4), {}, 100,
           plus(kRegistered,
                {{"LOGS/PLO", kNewLogLine}, {kDropName, text(with(kDrop, {{15, ""}}))}})),
      door("config_cut_in_crlf_of_line_6", file(kConfigName, config.substr(0, config.size() - 1)),
           {}, 100, verified("40")),
      door("config_cut_in_crlf_of_line_3",
           file(kConfigName, three_lines.substr(0, three_lines.size() - 1)), {}, 100,
           plus(kRegistered, rewrote(text(with(kDrop, {{15, ""}}))))),
      door("batch_file_missing", file(kBatchName, std::nullopt), {}, 0, kNothing),
      door("batch_file_empty", file(kBatchName, ""), {}, 0, kNothing),
      door("batch_file_cut_in_the_number", file(kBatchName, kCallerLine.substr(0, 35)), {}, 0,
           kNothing),
      door("batch_file_cut_in_crlf", file(kBatchName, kCallerLine + cut_in_crlf), {}, 100,
           verified("40")),
      door("drop_file_missing", file(kDropName, std::nullopt), {}, 0, kNothing),
      door("drop_file_empty", file(kDropName, ""), {}, 0, kNothing),
      door("drop_file_cut_in_line_13", file(kDropName, drop.substr(0, drop.find("3-4567"))), {}, 0,
           kNothing),
      door("drop_file_cut_in_line_20", file(kDropName, text(first(kDrop, 19)) + "G"), {}, 100,
           plus(plus(kRegistered, kLogged),
                rewrote(text(with(first(kDrop, 20), {{15, "50"}, {19, "40"}, {20, "G"}}))))),
      door("drop_file_cut_in_crlf_of_its_last_line",
           file(kDropName, drop.substr(0, drop.size() - 1)), {}, 100, verified("40")),
      // A drop file that ends before line 19 is left as it is: no line of it is made up.
      door("drop_file_cut_in_crlf_of_line_13",
           file(kDropName, thirteen.substr(0, thirteen.size() - 1)), {}, 100,
           plus(kRegistered, kLogged)),
      // A missing record is made empty; a short one reads as zero where it ends.
      door("node_time_record_missing", file(kNodeTimeName, std::nullopt), {}, 100,
           plus(verified("60"), {{kNodeTimeName, ""}})),
      door("node_time_record_empty", file(kNodeTimeName, ""), {}, 100, verified("60")),
      door("node_time_record_of_one_byte", file(kNodeTimeName, "\x64"), {}, 100, verified("-40")),
      door("register_missing", file(kRegisterName, std::nullopt), {}, 100,
           plus(verified("40"), {{kRegisterName, kNumber + "\r\n"}})),
      door("register_empty", file(kRegisterName, ""), {}, 100,
           plus(verified("40"), {{kRegisterName, kNumber + "\r\n"}})),
      // The appended number joins a last line without its line end, as the append rule says.
      // A line cut short by a writer that was killed is ended before the next one goes in.
      door("register_cut_in_a_line", file(kRegisterName, "5559876543\r\n55500"), {}, 100,
           plus(verified("40"), {{kRegisterName, "5559876543\r\n55500\r\n5551234567\r\n"}})),
      door("register_cut_in_crlf", file(kRegisterName, "5559876543\r\n5550001111\r"), {}, 100,
           plus(verified("40"), {{kRegisterName, "5559876543\r\n5550001111\r5551234567\r\n"}})),
      rebuild("rebuild_config_missing", file(kRebuildConfigName, std::nullopt), {}, 53, kNothing),
      rebuild("rebuild_config_empty", file(kRebuildConfigName, ""), {}, 62, kNothing),
      rebuild("rebuild_config_cut_in_line_3",
              file(kRebuildConfigName, "-\r\n-\r\n..\\..\\LOGS\\PLO"), {}, 53, kNothing),
      rebuild("rebuild_config_cut_in_crlf",
              file(kRebuildConfigName, "-\r\n-\r\n..\\..\\LOGS\\PLOVEN.LOG\r"), {}, 0,
              {{kRegisterName, kRegister + kRebuilt}}),
      rebuild("rebuild_log_missing", file(kLogName, std::nullopt), {}, 53, kNothing),
      rebuild("rebuild_log_empty", file(kLogName, ""), {}, 0, kNothing),
      // The key of a line cut inside its telephone text is what is left of it.
      rebuild("rebuild_log_cut_in_a_line", file(kLogName, kRebuildLog + "555-111-00"), {}, 0,
              {{kRegisterName, kRegister + kRebuilt + "55511100\r\n"}}),
      rebuild("rebuild_log_cut_in_crlf",
              file(kLogName, kRebuildLog.substr(0, kRebuildLog.size() - 1)), {}, 0,
              {{kRegisterName, kRegister + kRebuilt}}),
      rebuild("rebuild_register_missing", file(kRegisterName, std::nullopt), {}, 53, kNothing),
      rebuild("rebuild_register_empty", file(kRegisterName, ""), {}, 0,
              {{kRegisterName, "5559876543\r\n" + kRebuilt}}),
      rebuild("rebuild_register_cut_in_a_line", file(kRegisterName, "5559876543\r\n55500"), {}, 0,
              {{kRegisterName, "5559876543\r\n55500\r\n" + kRebuilt}}),
      rebuild("rebuild_register_cut_in_crlf", file(kRegisterName, "5559876543\r\n5550001111\r"), {},
              0, {{kRegisterName, "5559876543\r\n5550001111\r" + kRebuilt}}),
  };
}

class FaultScenario : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultScenario, ExitCodeAndEveryFile) {
  const FaultCase& c = GetParam();
  Board board;
  if (c.board) c.board(board);
  TempDir root;
  TempDir scratch;
  board.build(root.path());
  FaultsInPlace faults;
  if (const std::string refused = apply(c.fault, root.path(), scratch.path(), faults);
      !refused.empty())
    PLOVEN_CANNOT_CHECK("no private mount for this fault: " + refused);
  if (HasFatalFailure()) return;
  const Tree before = tree_of(root.path());

  const RunResult run = c.program == Program::door
                            ? run_door(root.path())
                            : run_watched(rebuild_program(), root.path() / kRegisterDir, {});

  ASSERT_EQ(run.signal, 0) << "the program was ended by a signal";
  EXPECT_EQ(run.exit_code, c.exit_code);
  EXPECT_EQ(run.out, "");
  if (c.program == Program::door) {
    EXPECT_EQ(run.err, "");
  } else {
    EXPECT_EQ(error_shown(run.err), c.error_shown) << run.err;
  }
  const Tree after = tree_of(root.path());
  expect_whole_lines(before, after);
  // Byte for byte: the drop file is the old one, or, where the case says so, its rewrite.
  expect_tree(before, after, c.changes);
}

std::string case_name(const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(DiskFull, FaultScenario, ::testing::ValuesIn(disk_full_cases()),
                         case_name);
INSTANTIATE_TEST_SUITE_P(ReadOnly, FaultScenario, ::testing::ValuesIn(read_only_cases()),
                         case_name);
INSTANTIATE_TEST_SUITE_P(Locked, FaultScenario, ::testing::ValuesIn(lock_cases()), case_name);
INSTANTIATE_TEST_SUITE_P(Misplaced, FaultScenario, ::testing::ValuesIn(misplaced_cases()),
                         case_name);
INSTANTIATE_TEST_SUITE_P(LongNames, FaultScenario, ::testing::ValuesIn(long_name_cases()),
                         case_name);
INSTANTIATE_TEST_SUITE_P(Inputs, FaultScenario, ::testing::ValuesIn(input_cases()), case_name);

}  // namespace
}  // namespace ploven
