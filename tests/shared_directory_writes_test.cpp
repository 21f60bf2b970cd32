// Where another user can write in a directory that root's programs write in, what that user puts
// in the place of a file written (a link to root's file, one that leads nowhere, a hard link, a
// FIFO, a directory, a link to the null device) turns no write aside: the door, vornaq, ploven
// remove and ploven callerline refuse it, and it stays as it was, and so does what it leads to.
// A board of plain files in such a directory, and a link in a directory that only its owner
// writes in, still work as they always have.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "board_support.h"
#include "nobody_user.h"

namespace ploven {
namespace {

using namespace testing;

const std::string kRemovalListName = "DATA/MWORK/PLOVEN.DEL";
// Root's file, in the form of a drop file: a door that took it for one would write it anew.
const std::string kSecret = text(kDrop);

// The entry at `path`, not followed: its kind, number of names and, for a link, where it leads.
std::string entry_at(const std::filesystem::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return "missing";
  if (S_ISLNK(status.st_mode)) return "link -> " + std::filesystem::read_symlink(path).string();
  const std::string names = " of " + std::to_string(status.st_nlink) + " names";
  if (S_ISREG(status.st_mode)) return "file" + names;
  if (S_ISFIFO(status.st_mode)) return "fifo";
  if (S_ISDIR(status.st_mode)) return "directory";
  return "other";
}

// A board of root's whose directories nobody may come to, and root's own directory beside it
// with a file that only root may read and write.
struct SharedBoard {
  TempDir root;
  TempDir roots_own;
  BoardUser nobody;
  std::filesystem::path secret = roots_own / "secret";
  std::filesystem::path never_made = roots_own / "never-made";
  std::string skipped;

  explicit SharedBoard(const Board& board = Board()) {
    skipped = cannot_act_as_nobody(root.path(), nobody);
    if (!skipped.empty()) return;
    board.build(root.path());
    std::filesystem::permissions(root.path(), std::filesystem::perms(0755));
    write_file(secret, kSecret);
    std::filesystem::permissions(secret, std::filesystem::perms(0600));
    std::filesystem::permissions(roots_own.path(), std::filesystem::perms(0755));
  }

  // Lets everyone write in the directory that holds `name`, as a careless setup does.
  void share_directory_of(const std::string& name, std::filesystem::perms mode) const {
    std::filesystem::permissions(std::filesystem::path(root / name).parent_path(), mode);
  }
};

// What nobody puts in the place of the file `name` (gone first: a directory that everyone may
// write in lets nobody take it away too). The kernel lets no one but root link another user's
// file under a second name, so root makes the hard link, as if the kernel did not stop it.
struct Planting {
  const char* name;
  std::function<std::vector<std::string>(const SharedBoard&)> as_nobody;
  bool hard_link_to_secret = false;
};

const Planting kPlantings[] = {
    {"link_to_roots_file",
     [](const SharedBoard& b) {
       return std::vector<std::string>{"ln", "-s", b.secret.string()};
     }},
    {"link_that_leads_nowhere",
     [](const SharedBoard& b) {
       return std::vector<std::string>{"ln", "-s", b.never_made.string()};
     }},
    {"hard_link_to_roots_file", nullptr, true},
    {"fifo", [](const SharedBoard&) { return std::vector<std::string>{"mkfifo"}; }},
    {"directory", [](const SharedBoard&) { return std::vector<std::string>{"mkdir"}; }},
    {"link_to_the_null_device",
     [](const SharedBoard&) {
       return std::vector<std::string>{"ln", "-s", "/dev/null"};
     }},
};

void plant(const SharedBoard& board, const Planting& planting, const std::string& name) {
  const std::filesystem::path place = board.root / name;
  std::filesystem::remove(place);
  if (planting.hard_link_to_secret) {
    std::filesystem::create_hard_link(board.secret, place);
    return;
  }
  std::vector<std::string> words = planting.as_nobody(board);
  words.push_back(place.string());
  const RunResult planted = run_as(board.nobody, board.root.path(), words);
  ASSERT_EQ(planted.exit_code, 0) << words[0] << ": " << planted.err;
}

RunResult run_door_at(const SharedBoard& board) { return run_door(board.root.path()); }

RunResult run_rebuild(const SharedBoard& board) { return run_rebuild_at(board.root.path()); }
RunResult run_remove(const SharedBoard& board) { return run_remove_at(board.root.path()); }
RunResult run_callerline(const SharedBoard& board) { return run_callerline_at(board.root.path()); }

// A file that a program writes, and what it says when it may not.
struct Written {
  const char* name;
  std::string file;
  std::function<RunResult(const SharedBoard&)> run;
  std::vector<int> exit_codes;  // the door goes on past a file it may not write
  std::string shown;            // on standard error; the door shows nothing
  bool goes_on = false;         // writes the board's other files all the same (the door)
};

const Written kWritten[] = {
    {"door_register", kRegisterName, run_door_at, {0, 90, 100}, "", true},
    {"door_call_log", kLogName, run_door_at, {100}, "", true},
    {"door_drop_file", kDropName, run_door_at, {0, 100}, "", true},
    {"door_node_time_record", kNodeTimeName, run_door_at, {100}, "", true},
    {"vornaq_register", kRegisterName, run_rebuild, {0}, "\nError "},
    {"remove_register", kRegisterName, run_remove, {1}, "ploven remove: DATA\\MWORK\\PLOVEN.DAT"},
    {"remove_removal_list", kRemovalListName, run_remove, {1}, "PLOVEN.DEL: cannot be written"},
    {"callerline_batch_file",
     kBatchName,
     run_callerline,
     {3},
     "DERIZ1.BAT: the caller line was not written"},
};

struct PlantedCase {
  Planting planting;
  Written written;
};

void PrintTo(const PlantedCase& c, std::ostream* out) {
  *out << c.written.name << "_" << c.planting.name;
}

std::vector<PlantedCase> planted_cases() {
  std::vector<PlantedCase> cases;
  for (const Written& written : kWritten) {
    for (const Planting& planting : kPlantings) cases.push_back({planting, written});
  }
  return cases;
}

class PlantedWhereOthersWrite : public ::testing::TestWithParam<PlantedCase> {};

TEST_P(PlantedWhereOthersWrite, TurnsNoWriteAside) {
  const PlantedCase& c = GetParam();
  SharedBoard board;
  if (!board.skipped.empty()) PLOVEN_CANNOT_CHECK(board.skipped);
  board.share_directory_of(c.written.file, std::filesystem::perms(0777));
  plant(board, c.planting, c.written.file);
  const std::string planted = entry_at(board.root / c.written.file);
  const Tree before = tree_of(board.root.path());

  const RunResult run = c.written.run(board);

  EXPECT_EQ(run.signal, 0);
  EXPECT_NE(std::find(c.written.exit_codes.begin(), c.written.exit_codes.end(), run.exit_code),
            c.written.exit_codes.end())
      << "exit code " << run.exit_code << "; " << run.err;
  if (c.written.shown.empty()) {
    EXPECT_EQ(run.err, "");
  } else {
    EXPECT_NE(run.err.find(c.written.shown), std::string::npos) << run.err;
  }
  EXPECT_EQ(entry_at(board.root / c.written.file), planted);
  EXPECT_EQ(read_file(board.secret), kSecret);
  EXPECT_EQ(std::filesystem::status(board.secret).permissions(), std::filesystem::perms(0600));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(board.never_made)));
  if (!c.written.goes_on) {
    EXPECT_EQ(tree_of(board.root.path()), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Plantings, PlantedWhereOthersWrite, ::testing::ValuesIn(planted_cases()),
                         [](const auto& info) {
                           return std::string(info.param.written.name) + "_" +
                                  info.param.planting.name;
                         });

// Each way in which another user comes to write in the register's directory: the door run by
// root appends nothing through nobody's link there, and does the rest of its work.
struct Sharing {
  const char* name;
  std::filesystem::perms mode;
  bool group_of_nobody = false;
  bool owned_by_nobody = false;
};

const Sharing kSharings[] = {
    {"everyone_writes", std::filesystem::perms(0777)},
    {"everyone_writes_sticky", std::filesystem::perms(01777)},
    {"nobodys_group_writes", std::filesystem::perms(0770), true},
    {"nobody_owns_it", std::filesystem::perms(0755), false, true},
};

void PrintTo(const Sharing& sharing, std::ostream* out) { *out << sharing.name; }

class RegisterDirectoryShared : public ::testing::TestWithParam<Sharing> {};

TEST_P(RegisterDirectoryShared, NoLinkOfAnotherUsersIsWrittenThrough) {
  const Sharing& sharing = GetParam();
  SharedBoard board;
  if (!board.skipped.empty()) PLOVEN_CANNOT_CHECK(board.skipped);
  const std::filesystem::path directory = board.root / kRegisterDir;
  std::filesystem::permissions(directory, sharing.mode);
  const uid_t owner = sharing.owned_by_nobody ? board.nobody.uid : 0;
  const gid_t group = sharing.group_of_nobody || sharing.owned_by_nobody ? board.nobody.gid : 0;
  ASSERT_EQ(::chown(directory.c_str(), owner, group), 0);
  plant(board, kPlantings[0], kRegisterName);
  const Tree before = tree_of(board.root.path());

  const RunResult run = run_door(board.root.path());

  EXPECT_EQ(run.exit_code, 100) << run.err;
  EXPECT_EQ(read_file(board.secret), kSecret);
  EXPECT_EQ(entry_at(board.root / kRegisterName), "link -> " + board.secret.string());
  Changes logged = plus(kLogged, {{kDropName, rewritten("40")}});
  logged[kRegisterName] = kSecret;
  expect_tree(before, tree_of(board.root.path()), logged);
}

INSTANTIATE_TEST_SUITE_P(Sharings, RegisterDirectoryShared, ::testing::ValuesIn(kSharings),
                         [](const auto& info) { return std::string(info.param.name); });

// A group that no account names, as a user's own group whose only member is the user.
bool unused_group(gid_t& group) {
  for (group = 42420; group < 42520; ++group) {
    if (::getgrgid(group) != nullptr) continue;
    bool primary = false;
    ::setpwent();
    while (const passwd* user = ::getpwent()) primary = primary || user->pw_gid == group;
    ::endpwent();
    if (!primary) return true;
  }
  return false;
}

// Where only root writes, the sysop's own link stays his to make: the door appends to the file it
// leads to, as a register shared by two boards needs.
TEST(OrdinarySetup, ARegisterLinkInADirectoryOnlyItsOwnersWriteIsFollowed) {
  struct Place {
    const char* name;
    std::filesystem::perms mode;
    bool own_group = false;
  };
  const Place places[] = {
      {"owner_writes", std::filesystem::perms(0755)},
      {"a_group_of_no_other_user_writes", std::filesystem::perms(0775), true},
  };
  for (const Place& place : places) {
    Board layout;
    layout.files["SHARED/REGISTER.DAT"] = kRegister;
    layout.files.erase(kRegisterName);
    layout.symlinks[kRegisterName] = "../../SHARED/REGISTER.DAT";
    SharedBoard board(layout);
    if (!board.skipped.empty()) PLOVEN_CANNOT_CHECK(board.skipped);
    const std::filesystem::path directory = board.root / kRegisterDir;
    std::filesystem::permissions(directory, place.mode);
    gid_t group = 0;
    if (place.own_group) {
      if (!unused_group(group)) PLOVEN_CANNOT_CHECK("no group id that no account names");
      ASSERT_EQ(::chown(directory.c_str(), 0, group), 0);
    }
    const RunResult run = run_door(board.root.path());
    EXPECT_EQ(run.exit_code, 100) << place.name << ": " << run.err;
    EXPECT_EQ(read_file(board.root / "SHARED/REGISTER.DAT"), kRegister + kNumber + "\r\n")
        << place.name;
    EXPECT_TRUE(std::filesystem::is_symlink(board.root / kRegisterName)) << place.name;
  }
}

// Plain files of one name where everyone writes: every program works on them as ever.
TEST(OrdinarySetup, PlainFilesWhereEveryoneWritesAreWrittenAsEver) {
  SharedBoard board;
  if (!board.skipped.empty()) PLOVEN_CANNOT_CHECK(board.skipped);
  for (const char* directory : {"DATA/MWORK", "LOGS", "NODE1", "NODE1/NWORK", "CALLERID"})
    std::filesystem::permissions(board.root / directory, std::filesystem::perms(0777));
  const Tree before = tree_of(board.root.path());

  const RunResult door = run_door(board.root.path());
  EXPECT_EQ(door.exit_code, 100) << door.err;
  expect_tree(before, tree_of(board.root.path()), verified("40"));

  const RunResult removed = run_remove(board);
  EXPECT_EQ(removed.exit_code, 0) << removed.err;
  EXPECT_EQ(read_file(board.root / kRegisterName), "5550001111\r\n" + kNumber + "\r\n");
  EXPECT_EQ(read_file(board.root / kRemovalListName), "5559876543\r\n");

  const RunResult rebuilt = run_rebuild(board);
  EXPECT_EQ(rebuilt.err.find("Error"), std::string::npos) << rebuilt.err;
  EXPECT_EQ(read_file(board.root / kRegisterName), "5550001111\r\n" + kNumber + "\r\n");

  const RunResult line = run_callerline(board);
  EXPECT_EQ(line.exit_code, 0) << line.err;
  EXPECT_TRUE(
      read_file(board.root / kBatchName).ends_with(" 1 5557654321\r\n@ECHO OFF\r\nplovchk\r\n"))
      << read_file(board.root / kBatchName);
}

// A register that is a link to a file not made yet: where only root writes, the door makes the
// file the link names, as a sysop who links two boards' registers expects; where everyone writes,
// the register is made exclusively or not at all, and the door goes on without it.
TEST(OrdinarySetup, ALinkThatLeadsNowhereGetsItsFileOnlyWhereOthersDoNotWrite) {
  struct Case {
    const char* name;
    std::filesystem::perms mode;
    bool made;
  };
  const Case cases[] = {
      {"owner_writes", std::filesystem::perms(0755), true},
      {"everyone_writes", std::filesystem::perms(0777), false},
  };
  for (const Case& c : cases) {
    TempDir elsewhere;
    const std::filesystem::path target = elsewhere / "REGISTER.DAT";
    Board layout;
    layout.files.erase(kRegisterName);
    layout.symlinks[kRegisterName] = target;
    SharedBoard board(layout);
    if (!board.skipped.empty()) PLOVEN_CANNOT_CHECK(board.skipped);
    board.share_directory_of(kRegisterName, c.mode);
    const RunResult run = run_door(board.root.path());
    EXPECT_EQ(run.exit_code, 100) << c.name << ": " << run.err;
    if (c.made) {
      EXPECT_EQ(read_file(target), kNumber + "\r\n") << c.name;
    } else {
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(target))) << c.name;
    }
    const std::string logged = kLog + kNewLogLine;
    EXPECT_EQ(mask_clocks(read_file(board.root / kLogName), logged), logged) << c.name;
  }
}

}  // namespace
}  // namespace ploven
