// make-nodes.sh run by root over a board whose directories the board's user owns: that user
// (here nobody, who stands for an attacker holding the board's account) must never lead root to
// create, write or give away anything outside the board's tree. Each case plants what the
// attacker can plant (as nobody, through setpriv) and runs make-nodes.sh again as root; the
// script refuses, names the path, and leaves the whole tree as it was, the link targets absent
// or unchanged and root's. A directory root owned before keeps its owner. Also: a "." or ".."
// part or a control character in what it is given is refused before anything is looked at.
//
// The attacker's link targets lie in a directory of root's beside the board (`etc/`, which
// stands for /etc/profile.d), so that a script that fails the test changes no system file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "program_launch.h"

namespace ploven {
namespace {

using namespace testing;

const std::string kScript = std::string(PLOVEN_SOURCE_DIR) + "/examples/boards/make-nodes.sh";
const std::string kSetpriv = "/usr/bin/setpriv";

// Every entry under `root` (and `root` itself, as "."), none followed: its kind, owner, group,
// mode and, for a plain file, its number of names and its bytes; for a link, where it leads.
std::map<std::string, std::string> entries_of(const std::filesystem::path& root) {
  std::map<std::string, std::string> entries;
  const auto add = [&](const std::filesystem::path& path, const std::string& name) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
      entries[name] = "gone";
      return;
    }
    std::string what = S_ISREG(status.st_mode)   ? "file "
                       : S_ISDIR(status.st_mode) ? "dir "
                       : S_ISLNK(status.st_mode) ? "link "
                                                 : "other ";
    what += std::to_string(status.st_uid) + ":" + std::to_string(status.st_gid) + " " +
            std::to_string(status.st_mode & 07777);
    if (S_ISREG(status.st_mode))
      what += " " + std::to_string(status.st_nlink) + " " + read_file(path);
    if (S_ISLNK(status.st_mode)) what += " -> " + std::filesystem::read_symlink(path).string();
    entries[name] = what;
  };
  add(root, ".");
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    add(entry.path(), entry.path().lexically_relative(root).generic_string());
  }
  return entries;
}

struct Nobody {
  uid_t uid = 0;
  gid_t gid = 0;
};

// The second user, or why there is none here.
std::string find_nobody(Nobody& nobody) {
  if (::geteuid() != 0) return "needs root, to run make-nodes.sh as root for another user";
  if (::access(kSetpriv.c_str(), X_OK) != 0) return "no setpriv (Debian package util-linux)";
  const passwd* entry = ::getpwnam("nobody");
  if (entry == nullptr) return "no user nobody";
  nobody = {entry->pw_uid, entry->pw_gid};
  return "";
}

// Runs `program`, which is none of the programs under test: never under PLOVEN_RUN_UNDER's
// command (valgrind, an emulator).
RunResult run_plain(const std::string& program, const std::filesystem::path& directory,
                    const std::vector<std::string>& arguments) {
  return run_watched(Launch{.program = program,
                            .directory = directory,
                            .environment = {"PATH=/usr/bin:/bin"},
                            .arguments = arguments,
                            .run_under = false});
}

RunResult make_nodes(const std::filesystem::path& top, const std::vector<std::string>& words) {
  std::vector<std::string> arguments = {kScript};
  arguments.insert(arguments.end(), words.begin(), words.end());
  return run_plain("/bin/sh", top, arguments);
}

// A board that make-nodes.sh made as root for nobody, in a directory of root's that nobody can
// search (the board's user reaches the board's files), with root's `etc/` beside it; with
// `home`, in the directory home/ of nobody's.
struct Board {
  Nobody nobody;
  TempDir root;
  std::string top = root.path().string() + "/";
  std::string base;  // "" or "home/"

  explicit Board(const Nobody& user, bool made = true, bool home = false) : nobody(user) {
    std::filesystem::permissions(root.path(), std::filesystem::perms(0755));
    write_file(root / "etc/root-owned.sh", "echo root's own\n");
    if (home) {
      base = "home/";
      std::filesystem::create_directories(root / "home");
      EXPECT_EQ(::chown((root / "home").c_str(), nobody.uid, nobody.gid), 0);
    }
    if (made) {
      const RunResult run = make_nodes(root.path(), words(2));
      EXPECT_EQ(run.exit_code, 0) << run.err;
    }
  }

  std::vector<std::string> words(int nodes) const {
    return {"-u",
            "nobody",
            std::to_string(nodes),
            top + base + "ploven",
            top + "sbbs/node{N}/",
            top + base + "bbs"};
  }

  // Runs `command` (sh -c) as nobody with the arguments `arguments` ($1, $2, ...).
  void as_nobody(const std::string& command, const std::vector<std::string>& arguments) const {
    std::vector<std::string> words = {"--reuid=" + std::to_string(nobody.uid),
                                      "--regid=" + std::to_string(nobody.gid),
                                      "--clear-groups",
                                      "/bin/sh",
                                      "-c",
                                      command,
                                      "sh"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    const RunResult run = run_plain(kSetpriv, root.path(), words);
    ASSERT_EQ(run.exit_code, 0) << command << ": " << run.err;
  }

  uid_t owner(const std::string& name) const {
    struct stat status {};
    EXPECT_EQ(::lstat((root / name).c_str(), &status), 0) << name;
    return status.st_uid;
  }
};

// Expects make-nodes.sh refused, naming `path` and saying `why`, and changed nothing.
void expect_refused(const RunResult& run, const std::string& path, const std::string& why) {
  EXPECT_EQ(run.exit_code, 2) << run.out << run.err;
  EXPECT_NE(run.err.find(path + ": "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(why), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("nothing was changed"), std::string::npos) << run.err;
}

// Reproduction 1 and its kin: the board's user plants, where make-nodes.sh is to make or keep a
// file of the board's, a link to nothing (`ln -s /etc/profile.d/zz.sh BBS/callerid/DERIZ3.BAT`,
// which root once created through and gave to the board's user), a link to a file of root's, a
// second name of root's file, a FIFO or a directory; root runs make-nodes.sh for 3 nodes.
TEST(MakeNodesAsRoot, RefusesWhatTheBoardsUserPlantsWhereAFileBelongs) {
  Nobody nobody;
  if (const std::string why = find_nobody(nobody); !why.empty()) PLOVEN_CANNOT_CHECK(why);
  struct Plant {
    std::string kind;
    std::string command;  // as nobody: $1 the file's path, $2 the target
    bool by_root;         // a hard link to root's file, which the kernel's protected_hardlinks
                          // keeps nobody from making here: made by root, as an older kernel or
                          // fs.protected_hardlinks=0 lets the board's user make it
    std::string why;
  };
  const Plant plants[] = {
      {"link_to_nothing", "rm -f \"$1\"; ln -s \"$2\" \"$1\"", false, "is a symbolic link"},
      {"link_to_roots_file", "rm -f \"$1\"; ln -s \"$2\" \"$1\"", false, "is a symbolic link"},
      {"hard_link_to_roots_file", "", true, "has 2 names (hard links)"},
      {"fifo", "rm -f \"$1\"; mkfifo \"$1\"", false, "is not a plain file"},
      {"directory", "rm -f \"$1\"; mkdir \"$1\"", false, "is not a plain file"},
  };
  for (const std::string name : {"bbs/callerid/DERIZ3.BAT", "ploven/node3/PLOVEN.CFG",
                                 "bbs/data/MWORK/PLOVEN.DAT", "ploven/wrapper.log"}) {
    for (const Plant& plant : plants) {
      SCOPED_TRACE(name + " " + plant.kind);
      Board board(nobody);
      const std::string target =
          board.root / (plant.kind == "link_to_nothing" ? "etc/zz.sh" : "etc/root-owned.sh");
      board.as_nobody("mkdir -p \"$1\"", {board.root / "ploven/node3"});
      if (plant.by_root) {
        std::filesystem::remove(board.root / name);
        ASSERT_EQ(::link(target.c_str(), (board.root / name).c_str()), 0) << name;
      } else {
        board.as_nobody(plant.command, {board.root / name, target});
      }
      const auto before = entries_of(board.root.path());
      const RunResult run = make_nodes(board.root.path(), board.words(3));
      expect_refused(run, board.root / name, plant.why);
      EXPECT_EQ(entries_of(board.root.path()), before);
      EXPECT_FALSE(
          std::filesystem::exists(std::filesystem::symlink_status(board.root / "etc/zz.sh")));
      EXPECT_EQ(read_file(board.root / "etc/root-owned.sh"), "echo root's own\n");
      EXPECT_EQ(board.owner("etc/root-owned.sh"), 0u);
    }
  }
}

// The board's user puts a link to root's directory in the place of a directory of the board's:
// root neither makes a file in root's directory nor gives it away.
TEST(MakeNodesAsRoot, RefusesALinkWhereADirectoryBelongs) {
  Nobody nobody;
  if (const std::string why = find_nobody(nobody); !why.empty()) PLOVEN_CANNOT_CHECK(why);
  // bbs/ and ploven/ themselves only where the board's user can replace them: in home/, which
  // is nobody's.
  for (const std::string name :
       {"bbs/callerid", "bbs/logs", "bbs/data/MWORK", "ploven/node3", "home/bbs", "home/ploven"}) {
    SCOPED_TRACE(name);
    Board board(nobody, true, name.starts_with("home/"));
    board.as_nobody("rm -rf \"$1\"; ln -s \"$2\" \"$1\"", {board.root / name, board.root / "etc"});
    const auto before = entries_of(board.root.path());
    const RunResult run = make_nodes(board.root.path(), board.words(3));
    expect_refused(run, board.root / name, "is a symbolic link");
    EXPECT_EQ(entries_of(board.root.path()), before);
    EXPECT_EQ(board.owner("etc"), 0u);
  }
}

// Reproduction 4: a path with a ".." part ("/S/b b/..") or a newline, once given an existing
// directory of root's to the board's user. Such paths, and control characters in every argument,
// are refused before anything is made or looked at; S stays root's.
TEST(MakeNodesAsRoot, RefusesADotDotPartAndControlCharacters) {
  Nobody nobody;
  if (const std::string why = find_nobody(nobody); !why.empty()) PLOVEN_CANNOT_CHECK(why);
  Board board(nobody, false);
  std::filesystem::create_directories(board.root / "S");
  const std::string top = board.top;
  struct Case {
    std::string name;
    std::vector<std::string> words;
    std::string why;
  };
  const auto with = [&](std::size_t at, const std::string& value) {
    std::vector<std::string> words = board.words(2);
    words.push_back("50");
    words.push_back("30");
    words[at] = value;
    return words;
  };
  const std::string dots = "holds a \".\" or \"..\" part";
  const std::string control = "holds a control character";
  const Case cases[] = {
      {"bbs_dot_dot", with(5, top + "S/b b/.."), dots},
      {"bbs_dot_dot_inside", with(5, top + "S/b b/../bbs"), dots},
      {"bbs_dot", with(5, top + "S/./bbs"), dots},
      {"nodes_dot_dot", with(3, top + "S/b b/.."), dots},
      {"pattern_dot_dot", with(4, top + "sbbs/../S/node{N}/"), dots},
      {"pattern_dos_dot_dot", with(4, top + "sbbs\\..\\S\\node{N}/"), dots},
      {"bbs_newline", with(5, top + "x\n" + top + "S"), control},
      {"nodes_newline", with(3, top + "x\n" + top + "S"), control},
      {"pattern_newline", with(4, top + "sbbs/node{N}/\n/"), control},
      {"bbs_cr", with(5, top + "b\rbs"), control},
      {"bbs_tab", with(5, top + "b\tbs"), control},
      {"bbs_esc", with(5, top + "b\x1b[2Jbs"), control},
      {"level_newline", with(6, "50\nX"), control},
      {"level_cr", with(6, "50\r"), control},
      {"level_esc", with(6, "\x1b]0;50"), control},
      {"bonus_newline", with(7, "30\n"), control},
      {"user_newline", with(1, "nobody\nroot"), control},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = entries_of(board.root.path());
    const RunResult run = make_nodes(board.root.path(), c.words);
    EXPECT_EQ(run.exit_code, 2) << run.out << run.err;
    EXPECT_NE(run.err.find(c.why), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << "a control character shown";
    EXPECT_EQ(entries_of(board.root.path()), before);
    EXPECT_EQ(board.owner("S"), 0u);
  }
}

// A directory of root's that was there before: make-nodes.sh gives it to nobody, but makes what
// the board needs in it (as root, given to nobody) and names it with the chown to give it; when
// the door must write in it (callerid/, data/MWORK/, logs/) it refuses and changes nothing.
TEST(MakeNodesAsRoot, KeepsADirectoryOfRootsThatWasThere) {
  Nobody nobody;
  if (const std::string why = find_nobody(nobody); !why.empty()) PLOVEN_CANNOT_CHECK(why);
  {
    Board board(nobody, false);
    write_file(board.root / "bbs/BOARD.INI", "the board's own\n");
    const auto before = entries_of(board.root.path());
    const RunResult run = make_nodes(board.root.path(), board.words(2));
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find(board.root / "bbs" + ": root's, kept as it is"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("chown nobody: '" + board.root / "bbs" + "'"), std::string::npos)
        << run.out;
    // Nothing that was there changed, and everything new is in the board's tree.
    const auto after = entries_of(board.root.path());
    for (const auto& [name, what] : before) EXPECT_EQ(after.at(name), what) << name;
    for (const auto& [name, what] : after) {
      if (before.count(name) == 0) {
        EXPECT_TRUE(name.starts_with("bbs/") || name == "ploven" || name.starts_with("ploven/"))
            << name;
        EXPECT_EQ(board.owner(name), nobody.uid) << name;
      }
    }
  }
  for (const std::string name : {"bbs/callerid", "bbs/data/MWORK", "bbs/logs"}) {
    SCOPED_TRACE(name);
    Board board(nobody, false);
    std::filesystem::create_directories(board.root / name);
    const auto before = entries_of(board.root.path());
    const RunResult run = make_nodes(board.root.path(), board.words(2));
    expect_refused(run, board.root / name, "chown nobody: '" + board.root / name + "'");
    EXPECT_EQ(entries_of(board.root.path()), before);
  }
}

// Root makes nothing below a directory that the board's user could change (here a directory of
// root's inside one of nobody's): nobody could put a link on the way, and lead root elsewhere.
TEST(MakeNodesAsRoot, MakesNothingBelowADirectoryTheBoardsUserCanChange) {
  Nobody nobody;
  if (const std::string why = find_nobody(nobody); !why.empty()) PLOVEN_CANNOT_CHECK(why);
  Board board(nobody, false);
  std::filesystem::create_directories(board.root / "home/srv");
  ASSERT_EQ(::chown((board.root / "home").c_str(), nobody.uid, nobody.gid), 0);
  const auto before = entries_of(board.root.path());
  const RunResult run =
      make_nodes(board.root.path(), {"-u", "nobody", "2", board.top + "home/srv/ploven",
                                     board.top + "sbbs/node{N}/", board.top + "home/srv/bbs"});
  expect_refused(run, board.root / "home/srv/bbs", "nobody can change " + board.root / "home");
  EXPECT_EQ(entries_of(board.root.path()), before);
}

// A copy of the script that the board's user can change (the kit copied into the board's
// directories) is not run by root further than its checks: root would run what that user wrote.
TEST(MakeNodesAsRoot, RefusesACopyOfItselfTheBoardsUserCanChange) {
  Nobody nobody;
  if (const std::string why = find_nobody(nobody); !why.empty()) PLOVEN_CANNOT_CHECK(why);
  Board board(nobody, false, true);
  const std::string copy = board.root / "home/boards/make-nodes.sh";
  write_file(copy, read_file(kScript));
  ASSERT_EQ(::chown((board.root / "home/boards").c_str(), nobody.uid, nobody.gid), 0);
  const auto before = entries_of(board.root.path());
  std::vector<std::string> words = {copy};
  for (const std::string& word : board.words(2)) words.push_back(word);
  const RunResult run = run_plain("/bin/sh", board.root.path(), words);
  expect_refused(run, copy, "nobody can change it");
  EXPECT_EQ(entries_of(board.root.path()), before);
}

// A board whose directory the board's user cannot reach could not work: refused, nothing made.
TEST(MakeNodesAsRoot, RefusesABoardTheBoardsUserCannotReach) {
  Nobody nobody;
  if (const std::string why = find_nobody(nobody); !why.empty()) PLOVEN_CANNOT_CHECK(why);
  Board board(nobody, false);
  std::filesystem::permissions(board.root.path(), std::filesystem::perms(0700));
  const RunResult run = make_nodes(board.root.path(), board.words(2));
  expect_refused(run, board.root.path().string(), "nobody cannot reach it");
  EXPECT_EQ(entries_of(board.root.path()).count("bbs"), 0u);
  EXPECT_EQ(entries_of(board.root.path()).count("ploven"), 0u);
}

// Made as root for nobody, everything is nobody's, made by nobody; run again, all of it is kept.
TEST(MakeNodesAsRoot, MakesTheBoardAsTheBoardsUserAndKeepsItOnTheNextRun) {
  Nobody nobody;
  if (const std::string why = find_nobody(nobody); !why.empty()) PLOVEN_CANNOT_CHECK(why);
  Board board(nobody);
  const auto made = entries_of(board.root.path());
  for (const auto& [name, what] : made) {
    if (name == "." || name.starts_with("etc")) continue;
    EXPECT_EQ(board.owner(name), nobody.uid) << name;
  }
  EXPECT_EQ(read_file(board.root / "ploven/node2/PLOVEN.CFG"),
            board.top + "bbs/callerid/\r\n" + board.top + "bbs/data/\r\n" + board.top +
                "sbbs/node2/\r\n" + board.top + "bbs/logs/PLOVEN.LOG\r\n50\r\n30\r\n");
  const RunResult again = make_nodes(board.root.path(), board.words(2));
  EXPECT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(again.err, "");
  EXPECT_EQ(entries_of(board.root.path()), made);
}

}  // namespace
}  // namespace ploven
