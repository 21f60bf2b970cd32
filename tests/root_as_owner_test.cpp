// Run by root over a board whose tree the board's user owns, vornaq and ploven remove work as
// that user: what the user points their names at (a root-only call log, a register or removal
// list linked to a file of root's) is refused as it would be for the user, and a normal rebuild
// or remove still works, leaving every file it makes the user's.
#include <gtest/gtest.h>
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

// What only root may read: a call-log line and a crontab line, in a directory of root's alone.
const std::string kSecret = "555-666-7777 \001 ROOT ONLY\r\n*/1 * * * * root /path/x\r\n";

// Every entry under `root`, links themselves included, given to `user`.
void give_tree(const std::filesystem::path& root, const BoardUser& user) {
  ASSERT_EQ(::lchown(root.c_str(), user.uid, user.gid), 0);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    ASSERT_EQ(::lchown(entry.path().c_str(), user.uid, user.gid), 0) << entry.path();
}

// The entries under `root` that `user` does not own.
std::vector<std::string> not_owned_by(const std::filesystem::path& root, const BoardUser& user) {
  std::vector<std::string> others;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    struct stat status {};
    if (::lstat(entry.path().c_str(), &status) != 0 || status.st_uid != user.uid)
      others.push_back(entry.path().lexically_relative(root).string());
  }
  return others;
}

// A board owned by nobody, beside a root-only directory with one root-only file.
struct NobodysBoard {
  TempDir root;
  TempDir roots_own;
  BoardUser user;
  std::filesystem::path secret = roots_own / "secret";
  std::string skipped;

  explicit NobodysBoard(const std::function<void(Board&, const std::string& secret)>& edit) {
    skipped = cannot_act_as_nobody(root.path(), user);
    if (!skipped.empty()) return;
    write_file(secret, kSecret);
    std::filesystem::permissions(secret, std::filesystem::perms(0600));
    std::filesystem::permissions(roots_own.path(), std::filesystem::perms(0700));
    Board board;
    edit(board, secret.string());
    board.build(root.path());
    give_tree(root.path(), user);
  }
};

RunResult run_rebuild(const NobodysBoard& board) { return run_rebuild_at(board.root.path()); }
RunResult run_remove(const NobodysBoard& board) { return run_remove_at(board.root.path()); }
RunResult run_callerline(const NobodysBoard& board) { return run_callerline_at(board.root.path()); }

// Each reach for root's files through the board user's names: refused, nothing changed.
struct Reach {
  const char* name;
  std::function<void(Board&, const std::string& secret)> edit;
  std::function<RunResult(const NobodysBoard&)> run;
  int exit_code;      // vornaq ends with 0 after its error line too
  const char* shown;  // what standard error says
  bool needs_shadow = false;
};

// vornaq's stop at an open that the host refuses.
constexpr const char* kRefusedOpen = "\nError 75 at pgm-ctr: ";

const Reach kReaches[] = {
    {"rebuild_from_etc_shadow",
     [](Board& board, const std::string&) {
       board.files[kRebuildConfigName] = text({"-", "-", "/etc/shadow"});
     },
     run_rebuild, 0, kRefusedOpen, true},
    {"rebuild_from_a_root_only_log",
     [](Board& board, const std::string& secret) {
       board.files[kRebuildConfigName] = text({"-", "-", secret});
     },
     run_rebuild, 0, kRefusedOpen},
    {"rebuild_into_a_register_linked_to_roots_file",
     [](Board& board, const std::string& secret) {
       board.files[kLogName] = kLog + "*/1 * * * * root /path/x\r\n";
       board.files.erase(kRegisterName);
       board.symlinks[kRegisterName] = secret;
     },
     run_rebuild, 0, kRefusedOpen},
    {"remove_with_a_removal_list_linked_to_roots_file",
     [](Board& board, const std::string& secret) { board.symlinks[kRemovalListName] = secret; },
     run_remove, 1, "PLOVEN.DEL: cannot be written"},
    {"callerline_with_a_batch_file_linked_to_roots_file",
     [](Board& board, const std::string& secret) {
       board.files.erase(kBatchName);
       board.symlinks[kBatchName] = secret;
     },
     run_callerline, 3, "DERIZ1.BAT: the caller line was not written"},
};

void PrintTo(const Reach& reach, std::ostream* out) { *out << reach.name; }

class RootAsOwnerRefuses : public ::testing::TestWithParam<Reach> {};

TEST_P(RootAsOwnerRefuses, TheBoardUsersNamesToRootsFilesChangingNothing) {
  const Reach& reach = GetParam();
  if (reach.needs_shadow && !std::filesystem::exists("/etc/shadow"))
    PLOVEN_CANNOT_CHECK("no /etc/shadow on this host");
  NobodysBoard board(reach.edit);
  if (!board.skipped.empty()) PLOVEN_CANNOT_CHECK(board.skipped);
  const Tree before = tree_of(board.root.path());
  const RunResult run = reach.run(board);
  EXPECT_EQ(run.exit_code, reach.exit_code) << run.err;
  EXPECT_NE(run.err.find(reach.shown), std::string::npos) << run.err;
  EXPECT_EQ(tree_of(board.root.path()), before);
  EXPECT_EQ(read_file(board.secret), kSecret);
  EXPECT_EQ(std::filesystem::status(board.secret).permissions(), std::filesystem::perms(0600));
  EXPECT_EQ(not_owned_by(board.root.path(), board.user), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Reaches, RootAsOwnerRefuses, ::testing::ValuesIn(kReaches),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RootAsOwner, RebuildsTheRegisterAsTheBoardsUser) {
  NobodysBoard board([](Board& b, const std::string&) { b.files[kLogName] = kLog + kNewLogLine; });
  if (!board.skipped.empty()) PLOVEN_CANNOT_CHECK(board.skipped);
  const RunResult run = run_rebuild(board);
  EXPECT_EQ(run.err.find("Error"), std::string::npos) << run.err;
  EXPECT_EQ(read_file(board.root / kRegisterName), kRegister + "5551234567\r\n");
  EXPECT_EQ(not_owned_by(board.root.path(), board.user), std::vector<std::string>{});
}

TEST(RootAsOwner, RemovesANumberAsTheBoardsUser) {
  NobodysBoard board([](Board&, const std::string&) {});
  if (!board.skipped.empty()) PLOVEN_CANNOT_CHECK(board.skipped);
  const RunResult run = run_remove(board);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(read_file(board.root / kRegisterName), "5550001111\r\n");
  EXPECT_EQ(read_file(board.root / kRemovalListName), "5559876543\r\n");
  EXPECT_EQ(scratch_files(board.root / kRegisterDir), std::vector<std::string>{});
  EXPECT_EQ(not_owned_by(board.root.path(), board.user), std::vector<std::string>{});
}

// The removal list that a remove makes takes the register's owner and mode: made by root in
// root's own tree over a register of the board user's, as in a board user's tree, whoever runs
// the next remove can write it.
TEST(RootAsOwner, ARemovalListMadeAnewTakesTheRegistersOwnerAndMode) {
  for (const bool boards_tree : {true, false}) {
    SCOPED_TRACE(boards_tree ? "the board user's tree" : "root's tree, the board user's register");
    NobodysBoard board([](Board&, const std::string&) {});
    if (!board.skipped.empty()) PLOVEN_CANNOT_CHECK(board.skipped);
    const std::filesystem::path register_path = board.root / kRegisterName;
    if (!boards_tree) {
      give_tree(board.root.path(), BoardUser{0, 0});
      ASSERT_EQ(::chown(register_path.c_str(), board.user.uid, board.user.gid), 0);
    }
    std::filesystem::permissions(register_path, std::filesystem::perms(0640));
    const RunResult run = run_remove(board);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    const std::filesystem::path list = board.root / kRemovalListName;
    EXPECT_EQ(read_file(list), "5559876543\r\n");
    struct stat status {};
    ASSERT_EQ(::stat(list.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, board.user.uid);
    EXPECT_EQ(status.st_gid, board.user.gid);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
  }
}

TEST(RootAsOwner, WritesTheCallerLineAsTheBoardsUser) {
  NobodysBoard board([](Board&, const std::string&) {});
  if (!board.skipped.empty()) PLOVEN_CANNOT_CHECK(board.skipped);
  const RunResult run = run_callerline(board);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(
      read_file(board.root / kBatchName).ends_with(" 1 5557654321\r\n@ECHO OFF\r\nplovchk\r\n"))
      << read_file(board.root / kBatchName);
  EXPECT_EQ(scratch_files(board.root / "CALLERID"), std::vector<std::string>{});
  EXPECT_EQ(not_owned_by(board.root.path(), board.user), std::vector<std::string>{});
}

// An owner whom root cannot take on (no line in the password file, so no group) stops each
// program before it opens anything.
TEST(RootAsOwner, StopsWhereTheOwnerCannotBeTakenOn) {
  NobodysBoard board([](Board& b, const std::string&) { b.files[kLogName] = kLog + kNewLogLine; });
  if (!board.skipped.empty()) PLOVEN_CANNOT_CHECK(board.skipped);
  BoardUser stranger{54321, board.user.gid};
  while (::getpwuid(stranger.uid) != nullptr) ++stranger.uid;
  give_tree(board.root.path(), stranger);
  const Tree before = tree_of(board.root.path());
  const std::string why = "(user " + std::to_string(stranger.uid) +
                          ") has no line in /etc/passwd, so its group is not known; run as that "
                          "user";

  const RunResult rebuild = run_rebuild(board);
  EXPECT_EQ(rebuild.exit_code, 0);
  // The banner, the reason, and the stop on its own line as every stop of vornaq's.
  const std::string reason = "the current directory: its owner " + why + "\n";
  ASSERT_TRUE(rebuild.err.starts_with(kVornaqBanner + reason)) << rebuild.err;
  EXPECT_EQ(error_shown(kVornaqBanner + rebuild.err.substr(kVornaqBanner.size() + reason.size())),
            75)
      << rebuild.err;

  const RunResult remove = run_remove(board);
  EXPECT_EQ(remove.exit_code, 1);
  EXPECT_EQ(remove.err, "ploven remove: the current directory: its owner " + why + "\n");
  EXPECT_EQ(tree_of(board.root.path()), before);
  EXPECT_EQ(not_owned_by(board.root.path(), stranger), std::vector<std::string>{});
}

// The owner is the one of the directory that is there, a link in its place included: a link
// that the board's user made counts as theirs, wherever it leads; one that root made, as the
// directory it leads to.
TEST(RootAsOwner, TakesALinkInTheBoardsPlaceAsItsMakersUnlessRootMadeIt) {
  struct Case {
    const char* name;
    bool made_by_nobody;  // else root made it
    bool leads_to_roots_board;
    int exit_code;
  };
  const Case cases[] = {
      {"nobodys_link_to_roots_board", true, true, 1},
      {"roots_link_to_nobodys_board", false, false, 0},
  };
  for (const Case& c : cases) {
    NobodysBoard board([](Board&, const std::string&) {});
    if (!board.skipped.empty()) PLOVEN_CANNOT_CHECK(board.skipped);
    const std::filesystem::path roots_board = board.roots_own / "board";
    Board().build(roots_board);
    const std::filesystem::path target = c.leads_to_roots_board ? roots_board : board.root.path();
    const std::filesystem::path link = board.root / "elsewhere";
    if (c.made_by_nobody) {
      const RunResult planted =
          run_as(board.user, board.root.path(), {"ln", "-s", target.string(), link.string()});
      ASSERT_EQ(planted.exit_code, 0) << planted.err;
    } else {
      std::filesystem::create_directory_symlink(target, link);
    }
    const Tree roots_before = tree_of(roots_board);

    const RunResult run = run_watched(sysop_program(), board.root.path(), {},
                                      {"remove", "555-987-6543", "--config", link.string()});

    EXPECT_EQ(run.exit_code, c.exit_code) << c.name << ": " << run.err;
    EXPECT_EQ(tree_of(roots_board), roots_before) << c.name;
    if (!c.leads_to_roots_board) {
      EXPECT_EQ(read_file(board.root / kRegisterName), "5550001111\r\n") << c.name;
      EXPECT_EQ(not_owned_by(board.root.path(), board.user), std::vector<std::string>{"elsewhere"})
          << c.name;
    }
  }
}

}  // namespace
}  // namespace ploven
