// ploven check, the setup doctor: each mistake it knows in a small board, and none in the
// standard board, the example board or a sound board of several nodes, which it leaves as they
// were. The rights cases check for the board's user: nobody when the tests run as root (whom no
// permission bit stops), otherwise the user running them.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "board_support.h"

namespace ploven {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// Runs the check program as a separate process on boards built in temporary directories, and
// compares its exit code, its output and the board's files before and after. A board is first
// changed in memory, then written to disk, given to the door's user where rights matter, recorded,
// and only then deprived of rights. Two tables feed the parameterised tests, one of faulty boards
// and one of sound ones; the single tests after them cover whose rights are judged, an unknown
// user, and boards made by other means. Exit code 1 goes with findings, 0 with none and 2 with a
// refused command line.
std::string sysop_program() { return program_under_test("PLOVEN_PLOVEN", PLOVEN_PATH); }

// Only the exact value "true" counts. Tests use this to fail where they would otherwise skip, so
// that a CI run without root does not pass with cases left out.
bool in_ci() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string_view(ci) == "true";
}

// The user the rights cases give the board to and name with --user.
struct DoorUser {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
};

std::optional<DoorUser> door_user() {
  const passwd* entry = ::geteuid() == 0 ? ::getpwnam("nobody") : ::getpwuid(::geteuid());
  if (entry == nullptr) return std::nullopt;
  // The entry lies in storage that a later getpw call may overwrite, so its values are copied out
  // at once.
  return DoorUser{entry->pw_name, entry->pw_uid, entry->pw_gid};
}

// Every entry of the board, its top included, owned by `user` (as root; otherwise they are the
// running user's already).
void give_board(const fs::path& root, const DoorUser& user) {
  // Only root may give files away.
  if (::geteuid() != 0) return;
  // The iterator below does not yield the top directory itself, so it is changed here. lchown acts
  // on a symbolic link and not on what it points to.
  EXPECT_EQ(::lchown(root.c_str(), user.uid, user.gid), 0);
  for (const auto& entry : fs::recursive_directory_iterator(root))
    EXPECT_EQ(::lchown(entry.path().c_str(), user.uid, user.gid), 0) << entry.path();
}

// Lets the test's own user into every directory and file again, for the comparison and the
// clean-up.
void open_board(const fs::path& root) {
  // The top comes first, because the iterator must be able to read and search it.
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::add);
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // A directory is opened up while it is the current entry, before the iterator steps into it; a
    // list of entries made beforehand would fail at the first closed directory. The bits are
    // added, so other rights stay as they are.
    fs::permissions(entry.path(),
                    entry.is_directory() ? fs::perms::owner_all : fs::perms::owner_read,
                    fs::perm_options::add);
  }
}

// Replaces the whole mode: bits not named are cleared, unlike in open_board, which only adds.
void set_mode(const fs::path& path, fs::perms mode) { fs::permissions(path, mode); }

// Numbers with LF line ends, `size` bytes in all, as a Unix editor saves them.
std::string lf_numbers(std::size_t size) {
  std::string bytes;
  for (long n = 0; bytes.size() + 11 <= size; ++n) bytes += std::to_string(5550000000 + n) + "\n";
  return bytes + std::string(size - bytes.size() - 1, '5') + "\n";
}

// The line a check of a sound setup ends with.
std::string all_is_well(std::size_t nodes) {
  return "All is well: " + std::to_string(nodes) + (nodes == 1 ? " node" : " nodes") +
         " checked, nothing to fix.\n";
}

// One faulty board and what check must say about it. Rows with designators must name the fields in
// the order declared here, and the defaults let a row stop after `finding`.
struct Mistake {
  // Becomes part of the test's name, so it must be unique in the table and made of letters, digits
  // and underscores.
  std::string name;
  std::function<void(Board&)> board;  // what differs from the standard board
  std::string finding;                // a part of what check reports
  // Passed to check as configuration directories; when empty, check gets none and works on the
  // directory it is started in.
  std::vector<std::string> directories = {};
  // When empty, the output must still hold "fix: ", so every row demands some fix.
  std::string fix = "";                             // a part of the fix offered, where it matters
  std::function<void(const fs::path&)> after = {};  // rights and times, once the board is built
  bool as_door_user = false;  // the board is the door user's, and check is given --user
  bool needs_root = false;    // the case makes a file of another user's
  std::string absent = "";    // what check must not report instead
};

// googletest finds this by argument type and prints the name instead of the struct's raw bytes.
void PrintTo(const Mistake& mistake, std::ostream* out) { *out << mistake.name; }

// `line` counts from 1, as check's messages do, and the other lines keep their standard values.
void set_config(Board& b, int line, std::string value) {
  b.files[kConfigName] = text(with(kConfig, {{line, std::move(value)}}));
}

auto mode_of(std::string name, fs::perms mode) {
  // The closure holds copies, because it runs long after this function's parameters are gone.
  return [name, mode](const fs::path& root) { set_mode(root / name, mode); };
}

// Mode 0555: the directory can be listed and entered, but nothing in it can be created, replaced
// or removed.
constexpr fs::perms kReadAndSearch = fs::perms::owner_read | fs::perms::owner_exec |
                                     fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec;

// Node <n>'s configuration directory node<n> as the board wrappers' make-nodes.sh makes it,
// with a node directory whose name holds no number, and its caller line.
void add_node(Board& b, int node, const std::string& node_directory) {
  // For node 2 this writes node2/PLOVEN.CFG, CALLERID/DERIZ2.BAT and the caller number 5551234562.
  // The configured paths start with ../ because they are relative to node<n>. Keep `node` to one
  // digit, or the number grows beyond ten.
  const std::string n = std::to_string(node);
  b.files["node" + n + "/PLOVEN.CFG"] = text(
      {"../CALLERID/", "../DATA/", "../" + node_directory + "/", "../LOGS/PLOVEN.LOG", "50", "30"});
  b.files["CALLERID/DERIZ" + n + ".BAT"] =
      batch_file("REM CID 12-22-2026 60 14:03 " + n + " 555123456" + n);
  b.files[node_directory + "/DOOR.SYS"] = text(kDrop);
  b.files[node_directory + "/NWORK/DOORS.TMP"] = node_time_record(100, 80);
}

Board two_node_board() {
  Board b;
  // The single node's own files go, so that only the two new nodes are there to be checked. The
  // rest of the standard board stays and serves both.
  b.files.erase(kConfigName);
  b.files.erase(kBatchName);
  b.files.erase(kDropName);
  b.files.erase(kNodeTimeName);
  add_node(b, 1, "LINES/ALPHA");
  add_node(b, 2, "LINES/BETA");
  return b;
}

const Mistake kMistakes[] = {
    {"batch_dir_without_separator",
     [](Board& b) { set_config(b, 1, "CALLERID"); },
     "line 1 \"CALLERID\" lacks its trailing separator",
     {},
     "sed -i '1s|\\(\\r*\\)$|/\\1|' '"},
    {"node_dir_without_separator", [](Board& b) { set_config(b, 3, "NODE1"); },
     "line 3 \"NODE1\" lacks its trailing separator"},
    // Its blanks are the fault, not its separator: the fix takes them off, and that is all.
    {.name = "node_dir_with_trailing_blank",
     .board = [](Board& b) { set_config(b, 3, "NODE1\\ "); },
     .finding = "has blanks at its ends",
     .fix = "sed -i '3s|^ *||; 3s| *\\(\\r*\\)$|\\1|' '",
     .absent = "lacks its trailing separator"},
    {"log_directory_missing",
     [](Board& b) { set_config(b, 4, "NOLOGS\\PLOVEN.LOG"); },
     "NOLOGS: the directory of the call log",
     {},
     "mkdir -p '"},
    {"batch_file_missing",
     [](Board& b) {
       b.files.erase(kBatchName);
       b.directories.push_back("CALLERID");
     },
     "the node batch file is missing"},
    {"register_not_writable_as_a_file",
     [](Board& b) {
       b.files.erase(kRegisterName);
       b.directories.push_back(kRegisterName);
     },
     "cannot read and write the register"},
    {"drop_file_line_13_a_name",
     [](Board& b) {
       b.files[kDropName] = text(with(kDrop, {{13, "JANE CALLER"}}));
     },
     "line 13 \"JANE\u00b7CALLER\" is not a telephone number"},
    {"drop_file_line_13_a_placeholder",
     [](Board& b) {
       b.files[kDropName] = text(with(kDrop, {{13, "123-456-7890"}}));
     },
     "line 13 \"123-456-7890\" is not a telephone number"},
    {"caller_line_field_4_no_number",
     [](Board& b) {
       b.files[kBatchName] = batch_file("REM CID 12-22-2026 NONE 14:03 1 5551234567");
     },
     "field 4 of the caller line"},
    {"caller_line_with_two_blanks_in_a_row",
     [](Board& b) {
       b.files[kBatchName] = batch_file("REM CID  12-22-2026 60 14:03 1 5551234567");
     },
     "field 4 of the caller line"},
    {"two_nodes_one_node_directory",
     [](Board& b) {
       const Lines config = {"..\\CALLERID\\",       "..\\DATA\\", "..\\NODE1\\",
                             "..\\LOGS\\PLOVEN.LOG", "50",         "30"};
       b.files["A/PLOVEN.CFG"] = text(config);
       b.files["B/PLOVEN.CFG"] = text(config);
     },
     "names as well",
     {"A", "B"}},
    {"rebuild_config_names_another_log",
     [](Board& b) {
       b.files[kRebuildConfigName] = text({"-", "-", "PLOVEN.LOG"});
     },
     "does not name the call log the door writes"},
    {"register_ctrl_z_far_from_its_end",
     [](Board& b) { b.files[kRegisterName] = kRegister + "\032" + std::string(300, 'X') + "\r\n"; },
     "the door never reads the lines after it"},
    {"call_log_ctrl_z_before_its_end", [](Board& b) { b.files[kLogName] = kLog + "\032JUNK"; },
     "the bytes after it stay behind the next appended line"},
    {"register_line_with_blanks_around",
     [](Board& b) { b.files[kRegisterName] = kRegister + " 5551234567 \r\n"; },
     "line 3 \"\u00b75551234567\u00b7\" has blanks around the number"},
    {.name = "drop_file_of_18_lines",
     .board = [](Board& b) { b.files[kDropName] = text(first(kDrop, 18)); },
     .finding = "the drop file has 18 lines, fewer than the 19 the door rewrites"},
    {.name = "drop_file_line_10_with_a_lone_lf",
     .board =
         [](Board& b) {
           b.files[kDropName] = text(with(kDrop, {{10, "JANE\nCALLER"}}));
         },
     .finding = "the drop file mixes line ends: line 10 holds an LF alone"},
    {.name = "drop_file_first_lines_ended_by_lf",
     .board =
         [](Board& b) {
           b.files[kDropName] =
               text(first(kDrop, 10), "\n") + text(Lines(kDrop.begin() + 10, kDrop.end()));
         },
     .finding = "the drop file mixes line ends: line 1 holds an LF alone",
     .absent = "not a telephone number"},
    {.name = "caller_line_ended_by_lf_in_a_crlf_batch_file",
     .board = [](Board& b) { b.files[kBatchName] = kCallerLine + "\n@ECHO OFF\r\nplovchk\r\n"; },
     .finding = "the node batch file mixes line ends: line 1 holds an LF alone"},
    {.name = "config_first_lines_ended_by_lf",
     .board =
         [](Board& b) {
           b.files[kConfigName] =
               text(first(kConfig, 2), "\n") + text(Lines(kConfig.begin() + 2, kConfig.end()));
         },
     .finding = "the configuration file mixes line ends: line 1 holds an LF alone"},
    {.name = "register_lines_ended_by_lf",
     .board = [](Board& b) { b.files[kRegisterName] = "5559876543\n5550001111\n"; },
     .finding = "the register has lines ended by an LF alone",
     .fix = "sed -i"},
    // A page of them is no killed append's cut line: check sees the lines as the door does.
    {.name = "register_page_of_lf_lines",
     .board = [](Board& b) { b.files[kRegisterName] = lf_numbers(4096); },
     .finding = "the register has lines ended by an LF alone (in line 1 as the door reads it)",
     .fix = "sed -i -e 's/\\r*$/\\r/' -e '$a\\' '"},
    {.name = "call_log_lines_ended_by_lf",
     .board = [](Board& b) { b.files[kLogName] = lf_numbers(4096); },
     .finding = "the call log has lines ended by an LF alone (in line 1 as the door reads it): "
                "vornaq reads them as one line",
     .fix = "sed -i -e"},
    {.name = "caller_line_older_than_the_drop_file",
     .board = [](Board&) {},
     .finding = "the caller line was written 60 min before the drop file",
     .after =
         [](const fs::path& root) {
           fs::last_write_time(root / kBatchName,
                               fs::last_write_time(root / kDropName) - std::chrono::hours(1));
         }},
    {.name = "second_node_batch_file_missing",
     .board =
         [](Board& b) {
           b = two_node_board();
           b.files.erase("CALLERID/DERIZ2.BAT");
         },
     .finding = "the node batch file for task 2 (from the name of its configuration directory "
                "node2) is missing",
     .directories = {"node1", "node2"}},
    {.name = "node_task_not_known",
     .board =
         [](Board& b) {
           const Lines config = {"..\\CALLERID\\",       "..\\DATA\\", "..\\LINE\\",
                                 "..\\LOGS\\PLOVEN.LOG", "50",         "30"};
           b.files["A/PLOVEN.CFG"] = text(config);
           b.files["B/PLOVEN.CFG"] = text(config);
           b.files["LINE/DOOR.SYS"] = text(kDrop);
           b.files["CALLERID/DERIZ2.BAT"] = batch_file(kCallerLine);
         },
     .finding = "the node's task is not known",
     .directories = {"A", "B"}},
    {.name = "node_directory_not_writable",
     .board = [](Board&) {},
     .finding = "who runs the door, cannot write the node directory",
     .fix = "chmod u+w '",
     .after = mode_of("NODE1", kReadAndSearch),
     .as_door_user = true},
    {.name = "register_directory_not_writable",
     .board = [](Board& b) { b.files.erase(kRegisterName); },
     .finding = "cannot write the directory of the register",
     .after = mode_of(kRegisterDir, kReadAndSearch),
     .as_door_user = true},
    {.name = "log_directory_not_writable",
     .board = file(kLogName, std::nullopt),
     .finding = "cannot write the directory of the call log",
     .after = mode_of("LOGS", kReadAndSearch),
     .as_door_user = true},
    {.name = "node_time_directory_not_writable",
     .board = file(kNodeTimeName, std::nullopt),
     .finding = "cannot write the directory of the node time record",
     .after = mode_of("NODE1/NWORK", kReadAndSearch),
     .as_door_user = true},
    {.name = "batch_file_not_readable",
     .board = [](Board&) {},
     .finding = "cannot read the node batch file",
     .fix = "chmod u+r '",
     .after = mode_of(kBatchName, fs::perms::owner_write),
     .as_door_user = true},
    {.name = "register_read_only",
     .board = [](Board&) {},
     .finding = "cannot write the register",
     .after = mode_of(kRegisterName, fs::perms::owner_read | fs::perms::group_read),
     .as_door_user = true},
    {.name = "register_directory_on_the_way_not_searchable",
     .board = [](Board&) {},
     .finding = "/DATA on the way to the register",
     .after = mode_of("DATA", fs::perms::owner_read | fs::perms::owner_write),
     .as_door_user = true},
    {.name = "drop_file_of_another_user_in_a_sticky_node_directory",
     .board = [](Board&) {},
     .finding = "cannot replace the drop file (its directory lets only a file's owner replace it",
     .fix = "chown ",
     .after =
         [](const fs::path& root) {
           EXPECT_EQ(::lchown((root / kDropName).c_str(), 0, 0), 0);
           EXPECT_EQ(::lchown((root / "NODE1").c_str(), 0, 0), 0);
           set_mode(root / "NODE1", fs::perms::all | fs::perms::sticky_bit);
         },
     .as_door_user = true,
     .needs_root = true},
    {.name = "log_directory_missing_two_levels",
     .board = [](Board& b) { set_config(b, 4, "NOLOGS\\SUB\\PLOVEN.LOG"); },
     .finding = "/NOLOGS/SUB: the directory of the call log ",
     .fix = "mkdir -p '",
     .absent = "NOLOGS\\"},
    {.name = "log_path_with_a_drive_prefix",
     .board = [](Board& b) { set_config(b, 4, "C:\\LOGS\\PLOVEN.LOG"); },
     .finding = "PLOVEN.CFG: the call log \"C:\\LOGS\\PLOVEN.LOG\" names \"C:\", which this host "
                "has no name for",
     .fix = "correct PLOVEN.CFG",
     .absent = "mkdir"},
    {.name = "log_directory_missing_fixed_as_the_board_user",
     .board = [](Board& b) { set_config(b, 4, "NOLOGS\\PLOVEN.LOG"); },
     .finding = "/NOLOGS/PLOVEN.LOG is missing",
     .fix = "sudo -u nobody mkdir -p '",
     .as_door_user = true,
     .needs_root = true},
    {.name = "batch_file_missing_is_the_sysops_to_make",
     .board =
         [](Board& b) {
           b.files.erase(kBatchName);
           b.directories.push_back("CALLERID");
         },
     .finding = "the node batch file is missing: the door reads no caller line",
     .fix = "the node's caller-ID source writes it"},
    {.name = "rebuild_config_of_two_lines",
     .board =
         [](Board& b) {
           b.files[kRebuildConfigName] = text({"-", "-"});
         },
     .finding = "vornaq cannot read the call log's name from line 3: error 62",
     .fix = "printf '%s\\r\\n' 'vornaq reads only line 3 of this file' - '"},
    {.name = "rebuild_config_with_lf_line_ends_naming_another_log",
     .board =
         [](Board& b) {
           b.files[kRebuildConfigName] = text({"-", "-", "PLOVEN.LOG"}, "\n");
         },
     .finding = "line 3 \"PLOVEN.LOG\" does not name the call log the door writes",
     .fix = "printf '%s\\r\\n' 'vornaq reads only line 3 of this file' - '"},
};

class CheckFinds : public ::testing::TestWithParam<Mistake> {};

TEST_P(CheckFinds, TheMistakeWithItsFix) {
  const Mistake& mistake = GetParam();
  if (mistake.needs_root && ::geteuid() != 0) {
    if (in_ci()) FAIL() << "the case makes a file of another user's, which needs root";
    GTEST_SKIP() << "needs root";
  }
  const std::optional<DoorUser> user = door_user();
  if (mistake.as_door_user && !user) FAIL() << "no user to run the door as (nobody)";
  Board board;
  mistake.board(board);
  TempDir root;
  board.build(root.path());
  std::vector<std::string> arguments = {"check"};
  if (mistake.as_door_user) {
    give_board(root.path(), *user);
    arguments.insert(arguments.end(), {"--user", user->name});
  }
  const Tree before = tree_of(root.path());
  if (mistake.after) mistake.after(root.path());

  arguments.insert(arguments.end(), mistake.directories.begin(), mistake.directories.end());
  const RunResult result = run_watched(sysop_program(), root.path(), {"TASK=1"}, arguments);
  open_board(root.path());

  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.out.find(mistake.finding), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("fix: " + mistake.fix), std::string::npos) << result.out;
  EXPECT_NE(result.out.find(" to fix, in "), std::string::npos) << result.out;
  EXPECT_TRUE(result.out.ends_with(" checked.\n")) << result.out;
  if (!mistake.absent.empty()) {
    EXPECT_EQ(result.out.find(mistake.absent), std::string::npos) << result.out;
  }
  EXPECT_EQ(tree_of(root.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Mistakes, CheckFinds, ::testing::ValuesIn(kMistakes),
                         [](const auto& info) { return info.param.name; });

// Sound boards that check once took for faulty.
struct SoundBoard {
  std::string name;
  std::function<void(Board&)> board;
  std::vector<std::string> environment = {"TASK=1"};
  std::vector<std::string> directories = {};
  bool as_door_user = false;
  std::string note = "";  // a line before the last that says what waits for a call
};

void PrintTo(const SoundBoard& sound, std::ostream* out) { *out << sound.name; }

const SoundBoard kSoundBoards[] = {
    {.name = "node_without_nwork", .board = [](Board& b) { b.files.erase(kNodeTimeName); }},
    {.name = "two_nodes_checked_together_without_task",
     .board = [](Board& b) { b = two_node_board(); },
     .environment = {},
     .directories = {"node1", "node2"}},
    {.name = "two_nodes_each_with_its_own_task_whatever_task_says",
     .board = [](Board& b) { b = two_node_board(); },
     .environment = {"TASK=7"},
     .directories = {"node1", "node2"}},
    {.name = "board_of_the_door_user", .board = [](Board&) {}, .as_door_user = true},
    // The door makes the file that a link leads to, as it makes a missing one.
    {.name = "register_and_call_log_links_to_missing_files",
     .board =
         [](Board& b) {
           b.files.erase(kRegisterName);
           b.symlinks[kRegisterName] = "REAL.DAT";
           b.files.erase(kLogName);
           b.symlinks[kLogName] = "REAL.LOG";
         }},
    // The door, run as its user, follows a link where only that user writes, though root, who
    // checks, would not there.
    {.name = "register_linked_in_a_directory_of_the_door_users",
     .board =
         [](Board& b) {
           b.files["SHARED/REGISTER.DAT"] = kRegister;
           b.files.erase(kRegisterName);
           b.symlinks[kRegisterName] = "../../SHARED/REGISTER.DAT";
         },
     .as_door_user = true},
    // Before its first call, or between calls, a node's drop file may not be there.
    {.name = "node_between_calls_without_a_drop_file",
     .board = [](Board& b) { b.files.erase(kDropName); },
     .note = "/NODE1/DOOR.SYS: not there now: the board writes it for each call"},
    // As the manual writes it with printf on Linux: vornaq reads LF line ends too.
    {.name = "rebuild_config_with_lf_line_ends",
     .board =
         [](Board& b) {
           b.files[kRebuildConfigName] =
               text({"vornaq reads only line 3 of this file", "-", "../../LOGS/PLOVEN.LOG"}, "\n");
         }},
};

class CheckFindsNothing : public ::testing::TestWithParam<SoundBoard> {};

TEST_P(CheckFindsNothing, InASoundBoard) {
  const SoundBoard& sound = GetParam();
  const std::optional<DoorUser> user = door_user();
  if (sound.as_door_user && !user) FAIL() << "no user to run the door as (nobody)";
  Board board;
  sound.board(board);
  TempDir root;
  board.build(root.path());
  std::vector<std::string> arguments = {"check"};
  if (sound.as_door_user) {
    give_board(root.path(), *user);
    arguments.insert(arguments.end(), {"--user", user->name});
  }
  arguments.insert(arguments.end(), sound.directories.begin(), sound.directories.end());
  const Tree before = tree_of(root.path());
  const RunResult result = run_watched(sysop_program(), root.path(), sound.environment, arguments);
  const std::string last = all_is_well(std::max<std::size_t>(sound.directories.size(), 1));
  if (sound.note.empty()) {
    EXPECT_EQ(result.out, last);
  } else {
    EXPECT_TRUE(result.out.ends_with(last)) << result.out;
    EXPECT_NE(result.out.find(sound.note), std::string::npos) << result.out;
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 2) << result.out;
  }
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(tree_of(root.path()), before);
}

INSTANTIATE_TEST_SUITE_P(SoundBoards, CheckFindsNothing, ::testing::ValuesIn(kSoundBoards),
                         [](const auto& info) { return info.param.name; });

// Each directory given is the one named from where check starts, whatever the nodes before it:
// one without PLOVEN.CFG and one that is not there are named by their own paths, and the sound
// nodes around them are judged from their own directories.
TEST(CheckOfSeveralNodes, NamesEachDirectoryFromWhereCheckStarts) {
  Board board = two_node_board();
  TempDir root;
  board.build(root.path());
  fs::create_directory(root.path() / "empty");
  const RunResult result =
      run_watched(sysop_program(), root.path(), {}, {"check", "node1", "empty", "gone", "node2"});
  const std::string empty_config = (fs::canonical(root.path()) / "empty" / "PLOVEN.CFG").string();
  EXPECT_NE(result.out.find("empty: " + empty_config + ": missing\n"), std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("gone: gone: No such file or directory\n"), std::string::npos)
      << result.out;
  EXPECT_TRUE(result.out.ends_with("2 things to fix, in 2 of 4 nodes checked.\n")) << result.out;
  EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 5) << result.out;
  EXPECT_EQ(result.exit_code, 1);
}

// The fix that check gives for LF line ends is a command to paste whole: run by the shell, it
// leaves the file with CR LF lines, the last one too, and check content.
TEST(CheckLineEndFix, PastedIntoAShellMakesCrLfLines) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"5559876543\n5550001111\n", "5559876543\r\n5550001111\r\n"},
      {"5559876543\n5550001111", "5559876543\r\n5550001111\r\n"},
      {"5559876543\r\n5550001111\n", "5559876543\r\n5550001111\r\n"},
  };
  for (const auto& [before, after] : cases) {
    SCOPED_TRACE(::testing::PrintToString(before));
    Board board;
    board.files[kRegisterName] = before;
    TempDir root;
    board.build(root.path());
    const RunResult found = run_watched(sysop_program(), root.path(), {"TASK=1"}, {"check"});
    const std::size_t fix_at = found.out.find("  fix: sed ");
    ASSERT_NE(fix_at, std::string::npos) << found.out;
    const std::size_t from = fix_at + 7;
    const std::string command = found.out.substr(from, found.out.find('\n', from) - from);
    Launch shell{"/bin/sh", root.path(), {}, {"-c", command}};
    shell.run_under = false;
    EXPECT_EQ(run_watched(shell).exit_code, 0) << command;
    EXPECT_EQ(read_file(root / kRegisterName), after) << command;
    const RunResult again = run_watched(sysop_program(), root.path(), {"TASK=1"}, {"check"});
    EXPECT_EQ(again.out, all_is_well(1));
    EXPECT_EQ(again.exit_code, 0);
  }
}

// Without --user, check judges for the user it runs as: run as the board's user, it finds what
// that user cannot do.
TEST(CheckAsTheDoorUser, FindsTheNodeDirectoryItCannotWrite) {
  const std::optional<DoorUser> user = door_user();
  if (!user) FAIL() << "no user to run the door as (nobody)";
  std::string program = sysop_program();
  std::vector<std::string> arguments = {"check"};
  // Root has to step down first. Any other user already is the board's user and runs check
  // directly.
  if (::geteuid() == 0) {
    const std::string setpriv = "/usr/bin/setpriv";
    if (!fs::exists(setpriv)) {
      if (in_ci()) FAIL() << "no " << setpriv << " to run check as " << user->name;
      GTEST_SKIP() << "no " << setpriv;
    }
    // setpriv takes the user, the group and an empty list of further groups, then runs the rest of
    // its arguments as the command. The path of check must be put in here, before the next
    // statement overwrites `program`.
    arguments = {"--reuid=" + std::to_string(user->uid), "--regid=" + std::to_string(user->gid),
                 "--clear-groups", program, "check"};
    program = setpriv;
  }
  TempDir root;
  Board().build(root.path());
  // Includes the top directory, without which the other user could not get into the board at all.
  give_board(root.path(), *user);
  set_mode(root.path() / "NODE1", kReadAndSearch);
  const RunResult result = run_watched(program, root.path(), {"TASK=1"}, arguments);
  open_board(root.path());
  // The error output is shown because a failure of setpriv itself would appear there.
  EXPECT_EQ(result.exit_code, 1) << result.err;
  // The finding starts with the bare user name; the note "(the owner of the drop file)" belongs to
  // the run as root.
  EXPECT_NE(result.out.find(user->name + ", who runs the door, cannot write the node directory"),
            std::string::npos)
      << result.out;
}

// Root passes every permission bit; without --user it checks for the user the board wrote the
// drop file as.
TEST(CheckAsRoot, JudgesForTheOwnerOfTheDropFile) {
  // For any other user check would judge by its own rights, and the choice tested here would not
  // come up.
  if (::geteuid() != 0) {
    if (in_ci()) FAIL() << "the case checks what root does, and runs as another user";
    GTEST_SKIP() << "needs root";
  }
  const std::optional<DoorUser> user = door_user();
  if (!user) FAIL() << "no user to run the door as (nobody)";
  TempDir root;
  Board().build(root.path());
  // Makes the door user the owner of the drop file too, and that is what check goes by below.
  give_board(root.path(), *user);
  set_mode(root.path() / "NODE1", kReadAndSearch);
  // No --user is given: judged by root's own rights, the read-only NODE1 would raise no finding.
  const RunResult result = run_watched(sysop_program(), root.path(), {"TASK=1"}, {"check"});
  open_board(root.path());
  EXPECT_EQ(result.exit_code, 1) << result.err;
  EXPECT_NE(result.out.find(user->name +
                            " (the owner of the drop file), who runs the door, cannot write the "
                            "node directory"),
            std::string::npos)
      << result.out;
}

TEST(CheckRefuses, AUserThatIsNot) {
  TempDir root;
  Board().build(root.path());
  const RunResult result = run_watched(sysop_program(), root.path(), {"TASK=1"},
                                       {"check", "--user", "no-such-user-of-ploven"});
  // Differs from the 1 that stands for findings, so a script can tell a refused call from a faulty
  // board.
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("no user no-such-user-of-ploven"), std::string::npos) << result.err;
}

// The board wrappers' setup: every node's configuration directory node<N> that make-nodes.sh
// makes, with the drop file the board writes in its node directory (named in hexadecimal here,
// so that only the configuration directory's name tells the task), checked at once.
TEST(CheckFindsNothingIn, TheNodesThatMakeNodesMakes) {
  TempDir root;
  const std::string top = root.path().string() + "/";
  constexpr int kNodes = 11;
  std::vector<std::string> arguments = {"check"};
  for (int node = 1; node <= kNodes; ++node) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", node);
    write_file(root.path() / "max" / ("node" + std::string(hex)) / "DOOR.SYS", text(kDrop));
    arguments.push_back(top + "ploven/node" + std::to_string(node));
  }
  const RunResult made = run_watched(
      "/bin/sh", root.path(), {"PATH=/usr/bin:/bin"},
      {PLOVEN_SOURCE_DIR "/examples/boards/make-nodes.sh", "-u", std::to_string(::getuid()),
       std::to_string(kNodes), top + "ploven", top + "max/node{XX}/", top + "bbs"});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  const Tree before = tree_of(root.path());
  const RunResult result = run_watched(sysop_program(), root.path(), {}, arguments);
  EXPECT_EQ(result.out, all_is_well(kNodes));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(tree_of(root.path()), before);
}

// The setup the manual describes: make-nodes.sh run (as root, for the board's user) as the manual
// runs it, the board's drop file in each node directory, and vornaq's PLOVEN.CFG in the
// register's directory written as the manual writes it, with printf and LF line ends. Checked
// for the board's user, named and as root finds it, all is well.
TEST(CheckFindsNothingIn, TheSetupTheManualDescribes) {
  const std::optional<DoorUser> user = door_user();
  if (!user) FAIL() << "no user to run the door as (nobody)";
  TempDir root;
  fs::permissions(root.path(), fs::perms::owner_all | kReadAndSearch);
  const std::string bbs = root.path().string() + "/srv/bbs";
  const RunResult made =
      run_watched(script_launch(root.path(), {"PATH=/usr/bin:/bin"},
                                {PLOVEN_SOURCE_DIR "/examples/boards/make-nodes.sh", "-u",
                                 user->name, "2", bbs + "/ploven", bbs + "/node{N}/", bbs}));
  ASSERT_EQ(made.exit_code, 0) << made.err;
  for (const std::string node : {"1", "2"}) {
    write_file(bbs + "/node" + node + "/DOOR.SYS", text(kDrop));
    give_board(bbs + "/node" + node, *user);
  }
  const RunResult written = run_watched(script_launch(
      root.path(), {"PATH=/usr/bin:/bin"},
      {"-c", "printf '%s\\n' 'vornaq reads only line 3 of this file' - \"$0\" >\"$1\"",
       bbs + "/logs/PLOVEN.LOG", bbs + "/data/MWORK/PLOVEN.CFG"}));
  ASSERT_EQ(written.exit_code, 0) << written.err;
  give_board(bbs + "/data/MWORK", *user);
  const Tree before = tree_of(root.path());
  for (const std::vector<std::string>& user_arguments :
       {std::vector<std::string>{"--user", user->name}, std::vector<std::string>{}}) {
    std::vector<std::string> arguments = {"check"};
    arguments.insert(arguments.end(), user_arguments.begin(), user_arguments.end());
    arguments.insert(arguments.end(), {bbs + "/ploven/node1", bbs + "/ploven/node2"});
    SCOPED_TRACE(arguments.size());
    const RunResult result = run_watched(sysop_program(), root.path(), {}, arguments);
    EXPECT_EQ(result.out, all_is_well(2));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_code, 0);
  }
  EXPECT_EQ(tree_of(root.path()), before);
}

TEST(CheckFindsNothingIn, TheStandardAndTheExampleBoards) {
  TempDir standard;
  Board().build(standard.path());
  TempDir example;
  std::filesystem::copy(PLOVEN_SOURCE_DIR "/examples/bbs", example.path(),
                        std::filesystem::copy_options::recursive);
  for (const std::filesystem::path& root : {standard.path(), example.path()}) {
    SCOPED_TRACE(root);
    const Tree before = tree_of(root);
    const RunResult result = run_watched(sysop_program(), root, {"TASK=1"}, {"check"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out, all_is_well(1));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(tree_of(root), before);
  }
}

}  // namespace
}  // namespace ploven
