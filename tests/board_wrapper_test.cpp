// The board wrappers of examples/boards end to end, each on a board tree laid out as that board
// lays it out (the drop file's directory, name case and line ends) with the drop file written
// field by field as the board's own code writes it, and the nodes' configuration made by
// make-nodes.sh: the door's exit code acted on, the line the caller sees, the sysop's notes, the
// caller line left with no number after every call, and what a caller sends never run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "board_support.h"
#include "wwiv_user_list.h"

namespace ploven {
namespace {

using namespace testing;

const std::string kBoards = std::string(PLOVEN_SOURCE_DIR) + "/examples/boards/";
const std::string kFrontEnd = "127.0.0.1:2323";

// The caller of every case: JANE CALLER, data phone 555-123-4567, level 10, 20 minutes left.
// Synchronet writes DOOR.SYS in xtrndat (src/sbbs3/xtrn_sec.cpp): the user's one phone on lines
// 12 and 13, LF lines for a native program; the 52-line form adds lines 32 to 52, line 42 the
// minute bank.
Lines synchronet_drop(std::size_t count) {
  Lines lines = {"COM1:",
                 "38400",
                 "8",
                 "1",
                 "38400",
                 "Y",
                 "Y",
                 "Y",
                 "Y",
                 "JANE CALLER",
                 "SPRINGFIELD, IL",
                 "555-123-4567",
                 "555-123-4567",
                 "SECRET",
                 "10",
                 "12",
                 "12/01/26",
                 "1200",
                 "20",
                 "GR",
                 "24",
                 "N",
                 "",
                 "0",
                 "00/00/00",
                 "7",
                 "Z",
                 "0",
                 "0",
                 "0",
                 "100"};
  if (count == 52) {
    const Lines extended = {
        "Y",     "N",   "/sbbs/data/", "/sbbs/data/", "SYSOP", "JANE",     "00:00",
        "Y",     "N",   "N",           "7",           "15",    "12/01/26", "14:03",
        "00:00", "999", "0",           "0",           "0",     "",         "0"};
    lines.insert(lines.end(), extended.begin(), extended.end());
  }
  return lines;
}

// WWIV writes door.sys in CreateDoorSysDropFile (bbs/dropfile.cpp), 52 LF lines, the user number
// on line 26; 5.5.1 and before the data phone on line 13, 5.6.0 on the real name there.
Lines wwiv_drop(bool real_name_on_13) {
  return {"COM1",
          "38400",
          "8",
          "1",
          "38400",
          "Y",
          "N",
          "N",
          "N",
          "JANE CALLER",
          "SPRINGFIELD, IL",
          "555-987-0000",
          real_name_on_13 ? "JANE CALLER" : "555-123-4567",
          "X",
          "10",
          "12",
          "12/01/26",
          "1200",
          "20",
          "GR",
          "25",
          "N",
          "1,2,3",
          "0",
          "12/31/99",
          "7",
          "Y",
          "0",
          "0",
          "0",
          "0",
          "00/00/00",
          "/wwiv/data/",
          "/wwiv/gfiles/",
          "SYSOP",
          "JANE",
          "00:01",
          "N",
          "N",
          "N",
          "7",
          "0",
          "12/01/26",
          "14:03",
          "00:01",
          "99",
          "0",
          "0",
          "0",
          "",
          "0",
          "0"};
}

// chain.txt, which WWIV writes beside door.sys for every chain (create_chain_file in
// bbs/dropfile.cpp): the user number on line 1, then the handle, the real name and the rest.
std::string wwiv_chain_txt(const std::string& user) {
  return text({user, "JANE", "JANE CALLER", "", "42", "F", "      0.00", "12/01/26", "80", "25",
               "10", "0", "0", "1", "1", "   1200.00", "/wwiv/gfiles/", "/wwiv/data/"},
              "\n");
}

// The files of WWIV's that its wrapper reads besides door.sys: chain.txt naming user `user`, and
// the user list with BOB as user 3 and JANE CALLER (`jane`) as user 7, as `release` writes it.
Tree wwiv_files(WwivRelease release, const std::string& user = "7", const WwivUser& jane = {}) {
  const WwivUser bob = {.name = "BOB", .real_name = "BOB BAUDRATE", .data_phone = "555-987-6543"};
  return {{"wwiv/e/1/temp/chain.txt", wwiv_chain_txt(user)},
          {"wwiv/data/user.lst", wwiv_user_list({{3, bob}, {7, jane}}, release)}};
}

// Mystic and Maximus write the usual DOOR.SYS: the 31 lines of the standard drop file.
Lines plain_drop() {
  Lines lines = with(kDrop, {{19, "20"}});
  while (lines.size() < 31) lines.push_back("0");
  return lines;
}

struct BoardLayout {
  std::string name;
  std::string wrapper;           // under examples/boards/
  std::string node_dir_pattern;  // under the tree's top, {N} or {XX} for the node
  std::string drop_name;         // as the board spells it
  std::string line_end;
  Lines drop;
  // The wrapper's arguments and environment for node 1, as the board gives them.
  std::function<std::vector<std::string>(const std::string& drop_dir)> arguments;
  std::function<std::vector<std::string>(const std::string& drop_dir)> environment;
  bool synchronet = false;  // the board's own front end gives the number
  std::string apply_note;   // what the wrapper notes for a new verification
  Tree board_files = {};    // the board's own files that the wrapper reads, under the tree's top
};

std::vector<std::string> none(const std::string&) { return {}; }

std::vector<BoardLayout> layouts() {
  // ploven-sbbs.js gives the node, its directory and the caller's time limit as arguments.
  const auto synchronet_arguments = [](const std::string& dir) {
    return std::vector<std::string>{"1", dir, "60"};
  };
  const auto synchronet_environment = [](const std::string&) {
    return std::vector<std::string>{"PLOVEN_SBBS_FRONT_ENDS=" + kFrontEnd};
  };
  const auto wwiv_arguments = [](const std::string& dir) {
    return std::vector<std::string>{dir + "door.sys"};
  };
  const auto wwiv_environment = [](const std::string& dir) {
    return std::vector<std::string>{"WWIV_INSTANCE=1", "PLOVEN_WWIV_DATA=" + dir + "../../../data"};
  };
  const std::string level_and_time = "to apply: level 50 and 50 minutes for JANE\u00b7CALLER";
  const std::string bank = "level 50 taken back by Synchronet, 30 minutes to the bank";
  return {
      {"synchronet_31", "synchronet/ploven-sbbs.sh", "sbbs/node{N}/", "DOOR.SYS", "\n",
       synchronet_drop(31), synchronet_arguments, synchronet_environment, true, bank},
      {"synchronet_52_lower_case", "synchronet/ploven-sbbs.sh", "sbbs/node{N}/", "door.sys", "\n",
       synchronet_drop(52), synchronet_arguments, synchronet_environment, true, bank},
      {"mystic", "mystic/ploven-mystic.sh", "mystic/temp{N}/", "DOOR.SYS", "\r\n", plain_drop(),
       [](const std::string& dir) {
         return std::vector<std::string>{"1", dir};
       },
       none, false, level_and_time},
      {"wwiv_before_5_6", "wwiv/ploven-wwiv.sh", "wwiv/e/{N}/temp/", "door.sys", "\n",
       wwiv_drop(false), wwiv_arguments, wwiv_environment, false,
       "to apply: level 50 and 50 minutes for JANE\u00b7CALLER (PLOVEN_WWIV_ASV is not set)",
       wwiv_files(WwivRelease::v5_0)},
      {"maximus", "maximus/ploven-max.sh", "maximus/run/tmp/node{XX}/", "Door.Sys", "\n",
       plain_drop(),
       [](const std::string& dir) {
         return std::vector<std::string>{"01", dir.substr(0, dir.size() - 7)};
       },
       none, false, level_and_time},
  };
}

std::string client_report(std::string_view peer, std::string_view port, std::string_view cid,
                          std::string_view terminal = "sexpots") {
  return "PROTOCOL=Telnet\nPEER=" + std::string(peer) + "\nPORT=" + std::string(port) +
         "\nTERMINAL=" + std::string(terminal) + "\nCID=" + std::string(cid) + "\n";
}

// make-nodes.sh with `arguments`, in `directory`.
RunResult make_nodes(const std::filesystem::path& directory, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), kBoards + "make-nodes.sh");
  return run_watched(script_launch(directory, {"PATH=/usr/bin:/bin"}, arguments));
}

// A tree with the board's node directory and the nodes' configuration made by make-nodes.sh.
struct BoardTree {
  const BoardLayout& layout;
  TempDir root;
  std::string drop_dir, drop_path, batch_path;
  std::vector<std::string> environment;

  explicit BoardTree(const BoardLayout& board) : layout(board) {
    const std::string top = root.path().string() + "/";
    drop_dir = node_dir(1);
    drop_path = drop_dir + layout.drop_name;
    batch_path = top + "bbs/callerid/DERIZ1.BAT";
    write_file(drop_path, text(layout.drop, layout.line_end));
    for (const auto& [name, bytes] : layout.board_files) write_file(root / name, bytes);
    std::filesystem::create_directories(node_dir(2));  // no caller on node 2
    const RunResult made = make_nodes(root.path(), {"-u", user_name(), "2", top + "ploven",
                                                    top + layout.node_dir_pattern, top + "bbs"});
    EXPECT_EQ(made.exit_code, 0) << made.err;
    environment = {"PATH=/usr/bin:/bin", "PLOVEN_NODES=" + top + "ploven",
                   "PLOVCHK=" + door_program(), "PLOVEN=" + std::string(PLOVEN_PATH)};
    for (const std::string& setting : layout.environment(drop_dir)) environment.push_back(setting);
  }

  std::string node_dir(int node) const {
    std::string dir = root.path().string() + "/" + layout.node_dir_pattern;
    const std::string n = std::to_string(node);
    char xx[8];
    std::snprintf(xx, sizeof xx, "%02x", node);
    for (const auto& [placeholder, value] :
         {std::pair{"{N}", n}, std::pair{"{XX}", std::string(xx)}}) {
      if (const auto at = dir.find(placeholder); at != std::string::npos)
        dir.replace(at, std::string(placeholder).size(), value);
    }
    return dir;
  }

  static std::string user_name() {
    const RunResult who = run_watched("/usr/bin/id", "/", {}, {"-un"});
    return who.out.substr(0, who.out.find('\n'));
  }

  // What the call's source left for the wrapper: the client report of Synchronet's script
  // module, or the caller line that mgetty's login program wrote.
  void source_says(const std::string& number) const {
    if (layout.synchronet) {
      write_file(drop_dir + "plovcli.txt", client_report("127.0.0.1", "2323", number));
    } else {
      write_file(batch_path, "REM CID 12-22-2026 60 14:03 1 " + number + "\r\n");
    }
  }

  // A call of the board's wrapper; with `file_size_limit`, on a disk so full that no file can
  // grow past it.
  RunResult call(const std::vector<std::string>& more_environment = {},
                 rlim_t file_size_limit = RLIM_INFINITY) const {
    std::vector<std::string> words = {kBoards + layout.wrapper};
    for (const std::string& word : layout.arguments(drop_dir)) words.push_back(word);
    std::vector<std::string> env = environment;
    env.insert(env.end(), more_environment.begin(), more_environment.end());
    Launch launch = script_launch(root.path(), env, words);
    launch.file_size_limit = file_size_limit;
    return run_watched(launch);
  }

  std::string log() const { return read_file(root / "ploven/wrapper.log"); }

  // `argument` with {dir} for the node's drop directory, and a leading {top} for the tree's.
  std::string placed(const std::string& argument) const {
    if (argument == "{dir}") return drop_dir;
    if (argument.starts_with("{top}")) return root.path().string() + argument.substr(5);
    return argument;
  }

  // A run of the kit's script `words` (placed) that stops before the door: exit code 2, the
  // caller's line, `note` in the log, and no file of the tree changed but the log.
  void expect_refused(const std::vector<std::string>& words,
                      const std::vector<std::string>& run_environment,
                      const std::string& note) const {
    Tree before = tree_of(root.path());
    before.erase("ploven/wrapper.log");
    std::vector<std::string> placed_words;
    for (const std::string& word : words) placed_words.push_back(placed(word));
    const RunResult run = run_watched(script_launch(root.path(), run_environment, placed_words));
    EXPECT_EQ(run.exit_code, 2) << run.out << run.err;
    EXPECT_NE(run.out.find("not available"), std::string::npos) << run.out;
    EXPECT_NE(log().find(note), std::string::npos) << log();
    Tree after = tree_of(root.path());
    after.erase("ploven/wrapper.log");
    EXPECT_EQ(after, before);
  }
  bool caller_line_is_empty() const {
    const std::string batch = read_file(batch_path);
    return batch.substr(0, batch.find('\r')).ends_with(" 1 ");
  }
};

struct Call {
  std::string name;
  std::string caller_number;    // what the caller-ID source saw, for each call
  std::vector<int> exit_codes;  // of the calls made one after the other
  std::string message;          // the caller's line of the last call
  std::string note;             // in the sysop's log after the last call
};

TEST(BoardWrapper, ActsOnTheDoorsExitCodeAndEmptiesTheCallerLine) {
  const Call calls[] = {
      {"new_caller",
       "5551234567",
       {100},
       "your number is verified. Welcome: your access level is now 50, with 50 minutes for this "
       "call.",
       "verified now: level 50"},
      {"known_caller", "5551234567", {100, 90}, "verified on an earlier call", "verified before"},
      {"other_number", "5559990000", {0}, "could not be verified", "not verified"},
      {"withheld", "P", {0}, "could not be verified", "not verified"},
  };
  for (const BoardLayout& layout : layouts()) {
    for (const Call& call : calls) {
      SCOPED_TRACE(layout.name + " " + call.name);
      BoardTree tree(layout);
      const std::string drop_before = read_file(tree.drop_path);
      RunResult run;
      for (const int want : call.exit_codes) {
        tree.source_says(call.caller_number);
        run = tree.call();
        EXPECT_EQ(run.exit_code, want) << run.out << run.err << tree.log();
        EXPECT_TRUE(tree.caller_line_is_empty()) << read_file(tree.batch_path);
      }
      EXPECT_NE(run.out.find(call.message), std::string::npos) << run.out;
      EXPECT_TRUE(run.out.ends_with("\r\n")) << run.out;
      EXPECT_EQ(run.err, "");
      EXPECT_NE(tree.log().find(call.note), std::string::npos) << tree.log();
      const bool verified = call.exit_codes.front() == 100;
      EXPECT_EQ(read_file(tree.drop_path),
                verified ? text(with(layout.drop, {{15, "50"}, {19, "50"}}), layout.line_end)
                         : drop_before);
      EXPECT_EQ(tree.log().find(layout.apply_note) != std::string::npos, verified) << tree.log();
      if (layout.synchronet) {
        EXPECT_EQ(read_file(tree.drop_dir + "plovmin.txt"),
                  call.exit_codes.back() == 100 ? "30\n" : "");
      }
    }
  }
}

// The caller hears of new access only when the door's rewrite of the drop file did change it,
// and then what the drop file says; the board applies only what the drop file now gives: a name
// line too long for the door leaves the drop file as it was (the caller is verified all the
// same), and a level that was the verified one already is told as it stands.
const std::string kNewAccess =
    "Welcome: your access level is now 50, with 50 minutes for this call.";
const std::string kSameAccess =
    "Your access stays as it was on this call; the sysop has been told.";

TEST(BoardWrapper, TellsTheCallerWhatTheDropFileSaysAfterTheDoor) {
  struct Case {
    std::string name;
    std::map<int, std::string> drop_lines;
    bool rewritten;
    std::string told;            // the caller's line after "Caller ID: your number is verified."
    std::size_t kept_lines = 0;  // the drop file cut to these lines; 0: all of them
  };
  const Case cases[] = {
      {"a new level", {}, true, kNewAccess},
      {"a name line too long for the door", {{10, std::string(1 << 20, 'N')}}, false, kSameAccess},
      {"the verified level already", {{15, "50"}}, true, kNewAccess},
      {"a drop file of 16 lines", {}, false, kSameAccess, 16},
  };
  for (const BoardLayout& base : layouts()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(base.name + ": " + c.name);
      BoardLayout layout = base;
      layout.drop = with(layout.drop, c.drop_lines);
      if (c.kept_lines > 0) layout.drop = first(layout.drop, c.kept_lines);
      BoardTree tree(layout);
      const std::string drop_before = read_file(tree.drop_path);
      tree.source_says("5551234567");
      const RunResult run = tree.call();
      const std::string log = tree.log();
      EXPECT_EQ(run.exit_code, 100) << run.out << log;
      EXPECT_NE(run.out.find("Caller ID: your number is verified. " + c.told + "\r\n"),
                std::string::npos)
          << run.out;
      EXPECT_EQ(run.out.find("raised"), std::string::npos) << run.out;
      EXPECT_EQ(read_file(tree.drop_path) != drop_before, c.rewritten);
      EXPECT_EQ(log.find(layout.apply_note) != std::string::npos, c.rewritten) << log;
      if (!c.rewritten) {
        const std::string minutes =
            layout.drop.size() >= 19 ? layout.drop[18] : std::string("(no line 19)");
        EXPECT_NE(log.find("verified now, but DOOR.SYS still gives level " + layout.drop[14] +
                           ", " + minutes + " minutes: the door did not rewrite it"),
                  std::string::npos)
            << log;
      }
      // Every value a note gives is one the drop file holds.
      EXPECT_EQ(log.find("level ,"), std::string::npos) << log;
      EXPECT_EQ(log.find(", minutes"), std::string::npos) << log;
    }
  }
}

// The wrappers never make a node's batch file: one that is missing stays so after the call, for
// the sysop to find (check names it), and the wrapper's log says why.
TEST(BoardWrapper, LeavesAMissingBatchFileMissing) {
  for (const BoardLayout& layout : layouts()) {
    if (layout.synchronet) continue;  // the board's module is its node's caller-ID source
    SCOPED_TRACE(layout.name);
    BoardTree tree(layout);
    std::filesystem::remove(tree.batch_path);
    const RunResult run = tree.call();
    EXPECT_EQ(run.exit_code, 0) << run.out << tree.log();
    EXPECT_NE(run.out.find("could not be verified"), std::string::npos) << run.out;
    EXPECT_FALSE(std::filesystem::exists(tree.batch_path));
    EXPECT_NE(tree.log().find("there is no node batch file, and none is made"), std::string::npos)
        << tree.log();
  }
}

// The caller line is one call's: once the door has run it holds no number, so the next caller
// on the node who types the same number, with no caller line of his own, is not verified.
TEST(BoardWrapper, ACallAfterAVerifiedCallWithNoNewCallerLineGivesZero) {
  for (const BoardLayout& layout : layouts()) {
    SCOPED_TRACE(layout.name);
    BoardTree tree(layout);
    tree.source_says("5551234567");
    EXPECT_EQ(tree.call().exit_code, 100) << tree.log();
    // The next caller on the node types the same number; his source wrote nothing.
    std::filesystem::remove(tree.drop_dir + "plovcli.txt");
    write_file(tree.drop_path, text(layout.drop, layout.line_end));
    const RunResult second = tree.call();
    EXPECT_EQ(second.exit_code, 0) << second.out << tree.log();
    EXPECT_NE(second.out.find("could not be verified"), std::string::npos) << second.out;
  }
}

// A telnet caller on Synchronet chooses his terminal type and his telnet location, which
// Synchronet copies into the client address; he does not choose the address his connection
// comes from. Whatever the location holds, the caller line gets no number, and nothing in it
// is run: the wrapper gets it only inside the client report, never on a command line.
TEST(BoardWrapper, ATelnetCallerForgingTheFrontEndIsNotVerifiedAndRunsNothing) {
  const BoardLayout layout = layouts()[0];
  struct Case {
    std::string name, peer, port, location;
  };
  const Case cases[] = {
      {"location_equal_to_the_typed_phone", "198.51.100.4", "23", "5551234567"},
      {"outside_caller_on_the_front_ends_port", "198.51.100.4", "2323", "5551234567"},
      {"semicolon", "198.51.100.4", "23", "5551234567;touch HACKED"},
      {"pipe", "198.51.100.4", "23", "5551234567|touch HACKED"},
      {"substitution", "198.51.100.4", "23", "$(touch HACKED)5551234567"},
      {"backticks", "198.51.100.4", "23", "`touch HACKED`;5551234567"},
      {"quotes", "198.51.100.4", "23", "5551234567\"'; touch HACKED; '"},
      // Even through the front end, shell words are no number and run nothing.
      {"front_end_with_shell_words", "127.0.0.1", "2323", "5551234567;touch HACKED"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoardTree tree(layout);
    write_file(tree.drop_dir + "plovcli.txt", client_report(c.peer, c.port, c.location));
    const RunResult run = tree.call();
    EXPECT_EQ(run.exit_code, 0) << run.out << tree.log();
    EXPECT_NE(run.out.find("could not be verified"), std::string::npos) << run.out;
    EXPECT_TRUE(tree.caller_line_is_empty()) << read_file(tree.batch_path);
    EXPECT_NE(tree.log().find("the caller line has no number"), std::string::npos) << tree.log();
    EXPECT_FALSE(std::filesystem::exists(tree.root / "HACKED"));
    EXPECT_FALSE(std::filesystem::exists(tree.drop_dir + "HACKED"));
    EXPECT_FALSE(std::filesystem::exists(tree.root / "ploven/node1/HACKED"));
  }
}

// A source that cannot be read gives this call a caller line with no number; the wrapper notes
// the failure and still runs the door, which then verifies nobody.
TEST(BoardWrapper, AFailedSourceGivesACallerLineWithNoNumber) {
  const BoardLayout layout = layouts()[0];
  BoardTree tree(layout);
  write_file(tree.batch_path, "REM CID 12-22-2026 60 14:03 1 5551234567\r\n");  // a call before
  ASSERT_FALSE(std::filesystem::exists(tree.drop_dir + "plovcli.txt"));
  const RunResult run = tree.call();
  EXPECT_EQ(run.exit_code, 0) << run.out << tree.log();
  EXPECT_NE(run.out.find("could not be verified"), std::string::npos) << run.out;
  EXPECT_TRUE(tree.caller_line_is_empty());
  EXPECT_NE(tree.log().find("cannot read the report"), std::string::npos) << tree.log();
  EXPECT_NE(tree.log().find("ploven callerline --synchronet-client failed (exit 1)"),
            std::string::npos)
      << tree.log();
}

// A newly verified caller on WWIV gets the sysop's auto-validation with WWIV's own tool, for the
// user number of line 26; WWIV reads the user record again when the chain returns.
TEST(BoardWrapper, WwivAppliesTheAutoValidationWithWwivutil) {
  const BoardLayout layout = layouts()[3];
  BoardTree tree(layout);
  const std::string tool = tree.root / "wwivutil";
  write_file(tool, "#!/bin/sh\nprintf '%s\\n' \"$@\" >\"$0.args\"\necho Done!\n");
  ASSERT_EQ(::chmod(tool.c_str(), 0755), 0);
  tree.source_says("5551234567");
  const RunResult run = tree.call({"PLOVEN_WWIV_ASV=3", "PLOVEN_WWIVUTIL=" + tool});
  EXPECT_EQ(run.exit_code, 100) << run.out << tree.log();
  EXPECT_EQ(read_file(tool + ".args"), "users\nasv\n--user=7\n--asv=3\n");
  EXPECT_NE(tree.log().find("applied auto-validation 3 to user 7 (JANE\u00b7CALLER)"),
            std::string::npos)
      << tree.log();
}

// The wrapper reads the drop file as the door does: a lone LF inside a CR LF line is part of
// the line, so the level, minutes and name it passes on are the door's, not the lines after.
TEST(BoardWrapper, ReadsTheDropFileByTheDoorsLineRules) {
  BoardLayout layout = layouts()[2];  // Mystic: CR LF
  layout.drop = with(plain_drop(), {{11, "SPRINGFIELD,\nIL"}});
  BoardTree tree(layout);
  tree.source_says("5551234567");
  const RunResult run = tree.call();
  EXPECT_EQ(run.exit_code, 100) << run.out << tree.log();
  EXPECT_NE(tree.log().find("to apply: level 50 and 50 minutes for JANE\u00b7CALLER"),
            std::string::npos)
      << tree.log();
}

// mgetty's login program writes the call's caller line before the board's login runs, and gives
// it no number again when the login ends, so the number lives as long as the modem call; the
// login's exit code is passed on. The number is mgetty's CALLER_ID, or the \Y argument after
// --caller-id (which then wins), in each form mgetty passes: a GSM modem's with its type after a
// comma, and Debian's build's type alone for a GSM call without a number.
TEST(MgettyLogin, TheCallersNumberLastsAsLongAsTheCall) {
  const BoardLayout layout = layouts()[2];  // Mystic
  struct Case {
    std::string name, caller_id, country_code;
    std::vector<std::string> before_login;  // the wrapper's arguments between NODE and PROGRAM
    std::string seen;
  };
  const Case cases[] = {
      {"number", "5551234567", "", {}, "5551234567"},
      {"withheld", "none", "", {}, ""},
      {"country_code_dropped", "+15551234567", "1", {}, "5551234567"},
      {"gsm", " 5551234567 ,129", "", {}, "5551234567"},
      {"gsm_without_number", "128", "", {}, ""},
      {"argument", "none", "", {"--caller-id", "5551234567"}, "5551234567"},
      {"argument_gsm", "none", "1", {"--caller-id", " +15551234567 ,145,,,,0"}, "5551234567"},
      {"argument_empty", "5551234567", "", {"--caller-id", ""}, ""},
      {"argument_none", "5551234567", "", {"--caller-id", "none"}, ""},
      {"argument_like_an_option", "5551234567", "", {"--caller-id", "--number=5551234567"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoardTree tree(layout);
    std::vector<std::string> environment = tree.environment;
    environment.push_back("CALLER_ID=" + c.caller_id);
    if (!c.country_code.empty()) environment.push_back("PLOVEN_COUNTRY_CODE=" + c.country_code);
    // The board's login: keeps the caller line it finds, and ends with exit code 3.
    std::vector<std::string> command = {kBoards + "mgetty/ploven-mgetty-login.sh", "1"};
    command.insert(command.end(), c.before_login.begin(), c.before_login.end());
    command.insert(command.end(), {"/bin/sh", "-c", "head -n 1 \"$0\" >\"$1\"; exit 3",
                                   tree.batch_path, tree.root / "seen"});
    const RunResult run = run_watched(script_launch(tree.root.path(), environment, command));
    EXPECT_EQ(run.exit_code, 3) << run.err << tree.log();
    // The login saw this call's own line, whatever mgetty passed.
    EXPECT_EQ(tree.log().find("wrote no caller line"), std::string::npos) << tree.log();
    EXPECT_TRUE(read_file(tree.root / "seen").ends_with(" 1 " + c.seen + "\r\n"))
        << read_file(tree.root / "seen");
    EXPECT_TRUE(tree.caller_line_is_empty()) << read_file(tree.batch_path);
  }
}

// A caller's name with control codes in it: ESC's sequences (erase the screen, set the window's
// title), BEL, backspace, tab, vertical tab, form feed, DEL and the 8-bit CSI; on a board with
// CR LF lines a lone LF too, which is part of the line.
const std::string kHostileName = "EVIL \x1b[2J\x1b]0;owned\x07\tNAME\x08\v\f\x7f\x9b";
const std::string kHostileNameShown = "EVIL\u00b7^[[2J^[]0;owned^G^INAME^H^K^L^?\\x9B";

// What is wrong with a log: a byte below 0x20 other than tab and line end, or DEL; nullopt when
// there is none.
std::optional<std::string> control_code_in(const std::string& log) {
  for (std::size_t at = 0; at < log.size(); ++at) {
    const auto byte = static_cast<unsigned char>(log[at]);
    if ((byte < 0x20 && byte != '\t' && byte != '\n') || byte == 0x7F)
      return "byte " + std::to_string(byte) + " at " + bytes_around(log, at, 40);
  }
  return std::nullopt;
}

// Every line of the log is one record: a wrapper's note (the time first) or a message of ploven.
std::optional<std::string> line_of_no_record_in(const std::string& log) {
  for (std::size_t at = 0; at < log.size();) {
    const std::size_t end = log.find('\n', at);
    const std::string line = log.substr(at, end - at);
    if (!(line.size() > 4 && line[0] == '2' && line[4] == '-') && !line.starts_with("ploven "))
      return ::testing::PrintToString(line);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return std::nullopt;
}

// Caller text is shown, never obeyed: a newly verified caller whose name holds control codes
// gets into every wrapper's notes (the frame's and the board's own ploven_apply) shown, control
// codes visible, one record per line, so that reading the log on a terminal runs none of them.
TEST(BoardWrapper, ACallersControlCodesReachTheLogShownNeverRaw) {
  std::vector<BoardLayout> boards = layouts();
  BoardLayout wwiv_applied = boards[3];
  wwiv_applied.name = "wwiv_with_an_auto_validation";
  boards.push_back(wwiv_applied);
  for (const BoardLayout& board : boards) {
    SCOPED_TRACE(board.name);
    BoardLayout layout = board;
    const std::string name = kHostileName + (layout.line_end == "\r\n" ? "\n" : "");
    const std::string shown = kHostileNameShown + (layout.line_end == "\r\n" ? "^J" : "");
    layout.drop = with(layout.drop, {{10, name}});
    BoardTree tree(layout);
    std::vector<std::string> environment;
    if (board.name == wwiv_applied.name) {
      const std::string tool = tree.root / "wwivutil";
      write_file(tool, "#!/bin/sh\nexit 0\n");
      ASSERT_EQ(::chmod(tool.c_str(), 0755), 0);
      environment = {"PLOVEN_WWIV_ASV=3", "PLOVEN_WWIVUTIL=" + tool};
    }
    tree.source_says("5551234567");
    const RunResult run = tree.call(environment);
    EXPECT_EQ(run.exit_code, 100) << run.out << tree.log();
    const std::string log = tree.log();
    EXPECT_EQ(control_code_in(log), std::nullopt) << log;
    EXPECT_EQ(line_of_no_record_in(log), std::nullopt) << log;
    EXPECT_NE(log.find("verified now: level 50, 50 minutes"), std::string::npos) << log;
    const std::string note = board.name == wwiv_applied.name ? "(" + shown + ")"
                             : layout.synchronet             ? "to the bank of " + shown
                                                             : "minutes for " + shown;
    EXPECT_NE(log.find(note), std::string::npos) << log;
    // The door's own files keep the name as the caller gave it.
    EXPECT_EQ(read_file(tree.drop_path),
              text(with(layout.drop, {{15, "50"}, {19, "50"}}), layout.line_end));
  }
}

// What else reaches the log from outside the wrapper, a node number that is not digits and what
// WWIV's tool says, is shown as caller text is: control codes visible, one record per line.
TEST(BoardWrapper, ANodeNumberAndABoardToolsWordsReachTheLogShownNeverRaw) {
  {
    BoardLayout layout = layouts()[2];  // Mystic: the node number is the first argument
    layout.arguments = [](const std::string& dir) {
      return std::vector<std::string>{"1\x1b[2J\n\x07", dir};
    };
    BoardTree tree(layout);
    const RunResult run = tree.call();
    EXPECT_EQ(run.exit_code, 2) << run.out << tree.log();
    const std::string log = tree.log();
    EXPECT_NE(log.find("the node number '1^[[2J^J^G' is not digits"), std::string::npos) << log;
    EXPECT_EQ(control_code_in(log), std::nullopt) << log;
    EXPECT_EQ(line_of_no_record_in(log), std::nullopt) << log;
  }
  {
    const BoardLayout layout = layouts()[3];  // WWIV
    BoardTree tree(layout);
    const std::string tool = tree.root / "wwivutil";
    write_file(tool, "#!/bin/sh\nprintf 'Done \\033]0;owned\\007\\nfor JANE\\033[2J\\n'\nexit 1\n");
    ASSERT_EQ(::chmod(tool.c_str(), 0755), 0);
    tree.source_says("5551234567");
    const RunResult run = tree.call({"PLOVEN_WWIV_ASV=3", "PLOVEN_WWIVUTIL=" + tool});
    EXPECT_EQ(run.exit_code, 100) << run.out << tree.log() << run.err;
    const std::string log = tree.log();
    EXPECT_NE(log.find("wwivutil: Done\u00b7^[]0;owned^G\n"), std::string::npos) << log;
    EXPECT_NE(log.find("wwivutil: for\u00b7JANE^[[2J\n"), std::string::npos) << log;
    EXPECT_NE(log.find("wwivutil users asv failed for user 7 (exit 1)"), std::string::npos) << log;
    EXPECT_EQ(control_code_in(log), std::nullopt) << log;
    EXPECT_EQ(line_of_no_record_in(log), std::nullopt) << log;
  }
}

// A batch file whose caller line is followed by more than the limit of file_size_limit_test:
// its copy with a new first line cannot be written, while every other file (the log, the drop
// file) stays well under the limit.
constexpr rlim_t kFullDiskLimit = 4096;
std::string batch_with_rest(const std::string& number) {
  std::string batch = "REM CID 12-22-2026 60 14:03 1 " + number + "\r\n";
  while (batch.size() <= kFullDiskLimit) batch += "REM the rest of the node's batch, as it is\r\n";
  return batch;
}

// The caller line without a digit in it (ploven blanks them when it cannot write a new line).
bool caller_line_has_no_digit(const std::string& batch) {
  return batch.substr(0, batch.find('\r')).find_first_of("0123456789") == std::string::npos;
}

// On a full disk the caller line of the call cannot be written: ploven callerline ends with exit
// code 3, and Synchronet's wrapper runs no door (the line there may be an earlier call's), tells
// the caller that he cannot be verified on this call and notes why. The earlier call left its
// number (its line could not be given none); this caller typed that number: he is not verified,
// and the old line keeps no digit.
TEST(BoardWrapper, ACallerLineThatCannotBeWrittenRunsNoDoor) {
  const BoardLayout layout = layouts()[0];
  BoardTree tree(layout);
  write_file(tree.batch_path, batch_with_rest("5551234567"));
  write_file(tree.drop_dir + "plovcli.txt", client_report("127.0.0.1", "2323", "5559990000"));
  const Tree before = tree_of(tree.root.path());
  const RunResult run = tree.call({}, kFullDiskLimit);
  EXPECT_EQ(run.exit_code, 2) << run.out << tree.log();
  EXPECT_EQ(run.out, "Caller ID: verification is not possible on this call.\r\n");
  const std::string log = tree.log();
  EXPECT_NE(log.find("the caller line was not written: the disk is full"), std::string::npos)
      << log;
  EXPECT_NE(log.find("ploven callerline --synchronet-client wrote no caller line (exit 3)"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("this call's caller line was not written: the door is not run"),
            std::string::npos)
      << log;
  // No door: the register, the call log and the drop file are as they were.
  Tree after = tree_of(tree.root.path());
  const std::string batch = after.at("bbs/callerid/DERIZ1.BAT");
  // The old line's digits are blanks, the rest of the batch as it was.
  std::string blanked = batch_with_rest("5551234567");
  for (std::size_t at = 0; blanked[at] != '\r'; ++at) {
    if (blanked[at] >= '0' && blanked[at] <= '9') blanked[at] = ' ';
  }
  EXPECT_EQ(batch, blanked);
  for (const std::string name : {"ploven/wrapper.log", "bbs/callerid/DERIZ1.BAT"})
    after.erase(name);
  Tree want = before;
  for (const std::string name : {"ploven/wrapper.log", "bbs/callerid/DERIZ1.BAT"}) want.erase(name);
  EXPECT_EQ(after, want);
}

// A login.config line with --caller-id but no \Y after it: the program's path stands where the
// number should, and the login name the caller typed (mgetty's @) where the program should. The
// wrapper stops before anything runs, so that no caller names the program; a missing program
// after the number stops it too.
TEST(MgettyLogin, ACallerIdArgumentThatIsAPathRunsNothing) {
  const BoardLayout layout = layouts()[2];  // Mystic
  struct Case {
    std::string name;
    std::vector<std::string> arguments;  // after NODE
    std::string note;
  };
  const Case cases[] = {
      {"program_in_the_numbers_place",
       {"--caller-id", "/bin/sh", "{top}/caller-typed-this"},
       "--caller-id is not followed by \\Y"},
      {"no_program_after_the_number", {"--caller-id", "5551234567"}, "usage:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoardTree tree(layout);
    // What the caller named would leave a file behind.
    write_file(tree.root / "caller-typed-this", "#!/bin/sh\ntouch \"$0.ran\"\n");
    ASSERT_EQ(::chmod((tree.root / "caller-typed-this").c_str(), 0755), 0);
    std::vector<std::string> words = {kBoards + "mgetty/ploven-mgetty-login.sh", "1"};
    words.insert(words.end(), c.arguments.begin(), c.arguments.end());
    std::vector<std::string> environment = tree.environment;
    environment.push_back("CALLER_ID=5551234567");
    tree.expect_refused(words, environment, c.note);
  }
}

// The full disk of the issue, on a board whose caller line mgetty's login program writes: the
// first call's caller did not type his number, and after the door the caller line could not be
// given no number; the next caller's line cannot be written either, and he types the first
// caller's number. The old line keeps no digit, the login program tells the caller he cannot be
// verified on this call, and the door verifies nobody.
TEST(MgettyLogin, OnAFullDiskNoNumberIsLeftForTheNextCaller) {
  BoardLayout layout = layouts()[2];  // Mystic
  layout.drop = with(plain_drop(), {{13, "555-999-0000"}});
  BoardTree tree(layout);
  // The first call: mgetty's login program wrote its number, the disk is full after the door.
  write_file(tree.batch_path, batch_with_rest("5551234567"));
  const RunResult first = tree.call({}, kFullDiskLimit);
  EXPECT_EQ(first.exit_code, 0) << first.out << tree.log();
  EXPECT_TRUE(caller_line_has_no_digit(read_file(tree.batch_path)));
  EXPECT_NE(tree.log().find("ploven callerline --no-number wrote no caller line (exit 3)"),
            std::string::npos)
      << tree.log();

  // The next call, from another line, on the full disk: its caller types the first one's number.
  write_file(tree.drop_path, text(plain_drop(), layout.line_end));
  std::vector<std::string> environment = tree.environment;
  environment.push_back("CALLER_ID=5559990000");
  Launch login = script_launch(tree.root.path(), environment,
                               {kBoards + "mgetty/ploven-mgetty-login.sh", "1", "/bin/sh",
                                kBoards + layout.wrapper, "1", tree.drop_dir});
  login.file_size_limit = kFullDiskLimit;
  const RunResult second = run_watched(login);
  EXPECT_EQ(second.exit_code, 0) << second.out << tree.log();
  EXPECT_EQ(second.out,
            "Caller ID: verification is not possible on this call.\r\n"
            "Caller ID: your number could not be verified on this call.\r\n");
  EXPECT_NE(tree.log().find("this call's caller line was not written: the caller cannot be "
                            "verified on it"),
            std::string::npos)
      << tree.log();
  EXPECT_TRUE(caller_line_has_no_digit(read_file(tree.batch_path)));
  EXPECT_EQ(read_file(tree.root / "bbs/data/MWORK/PLOVEN.DAT").find("5551234567"),
            std::string::npos);
  EXPECT_EQ(read_file(tree.drop_path), text(plain_drop(), layout.line_end));
  EXPECT_EQ(control_code_in(tree.log()), std::nullopt) << tree.log();
}

// ---- WWIV 5.6.0 on: the real name on line 13, the data phone from the user list -------------

// WWIV 5.6.0 on, with its user list as 5.6 and later write it: wwivutil that notes its arguments.
struct CurrentWwiv {
  BoardLayout layout;
  std::string wwivutil;

  explicit CurrentWwiv(const WwivUser& jane = {}, const std::string& chain_user = "7")
      : layout(layouts()[3]) {
    layout.name = "wwiv_5_6_on";
    layout.drop = wwiv_drop(true);
    layout.board_files = wwiv_files(WwivRelease::v5_6_and_later, chain_user, jane);
  }

  // The environment of a call that applies auto-validation 3 with the tree's wwivutil.
  std::vector<std::string> applying(const BoardTree& tree) {
    wwivutil = tree.root / "wwivutil";
    write_file(wwivutil, "#!/bin/sh\nprintf '%s\\n' \"$@\" >>\"$0.args\"\necho Done!\n");
    EXPECT_EQ(::chmod(wwivutil.c_str(), 0755), 0);
    return {"PLOVEN_WWIV_ASV=3", "PLOVEN_WWIVUTIL=" + wwivutil};
  }
  std::string wwivutil_runs() const { return read_file(wwivutil + ".args"); }
};

// A new caller's number is verified through the data phone of his own record, and the
// auto-validation applied to him; WWIV writes door.sys anew for every chain, and on his next call
// he is known; a caller whose line holds another number is not verified, and gets nothing.
TEST(WwivBoard, TheCurrentReleaseVerifiesANewCallerThenKnowsHimAndNoOtherNumber) {
  CurrentWwiv wwiv;
  BoardTree tree(wwiv.layout);
  const std::vector<std::string> environment = wwiv.applying(tree);
  struct Call {
    std::string number;
    int exit_code;
    std::string message;
    std::string wwivutil_runs;
  };
  const Call calls[] = {
      {"5551234567", 100, "your number is verified", "users\nasv\n--user=7\n--asv=3\n"},
      {"5551234567", 90, "verified on an earlier call", ""},
      {"5559990000", 0, "could not be verified", ""},
  };
  for (const Call& call : calls) {
    SCOPED_TRACE(call.number + " " + std::to_string(call.exit_code));
    std::filesystem::remove(wwiv.wwivutil + ".args");
    write_file(tree.drop_path, text(wwiv_drop(true), "\n"));
    tree.source_says(call.number);
    const RunResult run = tree.call(environment);
    EXPECT_EQ(run.exit_code, call.exit_code) << run.out << run.err << tree.log();
    EXPECT_NE(run.out.find(call.message), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(tree.caller_line_is_empty()) << read_file(tree.batch_path);
    EXPECT_EQ(wwiv.wwivutil_runs(), call.wwivutil_runs);
    const Lines given = with(wwiv_drop(true), {{13, "555-123-4567"}});
    EXPECT_EQ(read_file(tree.drop_path),
              text(call.exit_code == 100 ? with(given, {{15, "50"}, {19, "50"}}) : given, "\n"));
  }
  const std::string log = tree.log();
  EXPECT_NE(log.find("line 13 of door.sys: the data phone of user 7 in "), std::string::npos)
      << log;
  EXPECT_NE(log.find("applied auto-validation 3 to user 7 (JANE\u00b7CALLER); the new SL counts "
                     "from the caller's next logon"),
            std::string::npos)
      << log;
  EXPECT_EQ(read_file(tree.root / "bbs/data/MWORK/PLOVEN.DAT").find("5559990000"),
            std::string::npos);
}

// Where no data phone of the caller's own can be had, line 13 keeps the real name that WWIV wrote,
// nobody is verified and nothing applied, the sysop is told why, and nothing a file holds is run
// or reaches the log raw.
TEST(WwivBoard, WithoutTheCallersOwnDataPhoneNobodyIsVerifiedAndTheSysopIsToldWhy) {
  struct Case {
    std::string name;
    WwivUser jane;
    std::string chain_user;            // line 1 of chain.txt
    std::map<int, std::string> drop;   // door.sys lines other than WWIV's
    std::vector<std::string> setting;  // more environment
    std::vector<std::string> notes;
  };
  const Case cases[] = {
      {"no_user_list",
       {},
       "7",
       {},
       {"PLOVEN_WWIV_DATA=nosuch"},
       {"nosuch/user.lst cannot be read", "line 13 of door.sys is kept as WWIV wrote it"}},
      {"user_not_in_the_list", {}, "9", {{26, "9"}}, {}, {"holds no record of user 9"}},
      {"deleted_user", {.inact = 0x01}, "7", {}, {}, {"no data phone: the user is deleted"}},
      {"no_data_phone", {.data_phone = ""}, "7", {}, {}, {"the user has no data phone"}},
      {"escape_in_the_phone",
       {.data_phone = "555\x1b[2J"},
       "7",
       {},
       {},
       {"the data phone \"555^[[2J\" holds a byte that is not printable"}},
      {"line_26_another_user",
       {},
       "7",
       {{26, "3"}},
       {},
       {"(3) is not the user number 7 of chain.txt: line 13 is kept as WWIV wrote it, and "
        "nothing is applied"}},
      {"chain_txt_not_digits", {}, "7;touch HACKED", {}, {}, {"(the user number) is not digits"}},
      {"chain_txt_empty", {}, "", {}, {}, {"(the user number) is not digits"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CurrentWwiv wwiv(c.jane, c.chain_user);
    wwiv.layout.drop = with(wwiv.layout.drop, c.drop);
    BoardTree tree(wwiv.layout);
    std::vector<std::string> environment = wwiv.applying(tree);
    environment.insert(environment.end(), c.setting.begin(), c.setting.end());
    tree.source_says("5551234567");
    const RunResult run = tree.call(environment);
    EXPECT_EQ(run.exit_code, 0) << run.out << tree.log();
    EXPECT_NE(run.out.find("could not be verified"), std::string::npos) << run.out;
    EXPECT_EQ(read_file(tree.drop_path), text(wwiv.layout.drop, "\n"));
    EXPECT_EQ(wwiv.wwivutil_runs(), "");
    const std::string log = tree.log();
    for (const std::string& note : c.notes) EXPECT_NE(log.find(note), std::string::npos) << log;
    EXPECT_EQ(control_code_in(log), std::nullopt) << log;
    EXPECT_FALSE(std::filesystem::exists(tree.root / "HACKED"));
    EXPECT_FALSE(std::filesystem::exists(tree.root / "ploven/node1/HACKED"));
  }
}

// ---- end of WWIV 5.6.0 on ---------------------------------------------------------------------

// make-nodes.sh run as root makes the nodes for the board's user, who runs the door: without
// -u it refuses (every file would be root's, and the door could not append to the register);
// with -u every directory and file it makes is that user's (made as that user, or, in a
// directory of root's such as ploven/ here, made by root and given), and what was there keeps
// its owner. What the board's user can plant there is in make_nodes_test.cpp.
TEST(MakeNodes, RunAsRootGivesWhatItMakesToTheBoardsUser) {
  if (::geteuid() != 0) {
    if (const char* ci = std::getenv("CI"); ci != nullptr && std::string_view(ci) == "true")
      FAIL() << "needs root to make files for another user";
    GTEST_SKIP() << "needs root";
  }
  TempDir root;
  std::filesystem::permissions(root.path(), std::filesystem::perms(0755));  // nobody reaches it
  const std::string top = root.path().string() + "/";
  std::vector<std::string> words = {"2", top + "ploven", top + "sbbs/node{N}/", top + "bbs"};
  const RunResult refused = make_nodes(root.path(), words);
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_NE(refused.err.find("give the board's user with -u USER"), std::string::npos)
      << refused.err;
  EXPECT_TRUE(tree_of(root.path()).empty());

  write_file(root / "ploven/node2/PLOVEN.CFG", "kept\r\n");  // root's, made before
  words.insert(words.begin(), {"-u", "nobody"});
  const RunResult made = make_nodes(root.path(), words);
  ASSERT_EQ(made.exit_code, 0) << made.err;
  for (const std::string name :
       {"bbs", "bbs/callerid", "bbs/callerid/DERIZ1.BAT", "bbs/callerid/DERIZ2.BAT",
        "bbs/data/MWORK", "bbs/data/MWORK/PLOVEN.DAT", "bbs/logs", "ploven/node1",
        "ploven/node1/PLOVEN.CFG", "ploven/wrapper.log"}) {
    struct stat status {};
    ASSERT_EQ(::stat((root / name).c_str(), &status), 0) << name;
    EXPECT_EQ(status.st_uid, 65534u) << name;
  }
  struct stat kept {};
  ASSERT_EQ(::stat((root / "ploven/node2/PLOVEN.CFG").c_str(), &kept), 0);
  EXPECT_EQ(kept.st_uid, 0u);
  EXPECT_EQ(read_file(root / "ploven/node2/PLOVEN.CFG"), "kept\r\n");
}

// mgetty runs its login program as root: its notes go to the wrappers' log as the owner of the
// log's directory, so a link that the board's user put in the log's place leads to no file of
// root's. The caller's report is one the caller line refuses, which ploven and the wrapper note.
TEST(MgettyLogin, RunByRootWritesTheLogAsTheBoardsUser) {
  if (::geteuid() != 0) PLOVEN_CANNOT_CHECK("needs root, as mgetty runs its login program");
  TempDir root;
  std::filesystem::permissions(root.path(), std::filesystem::perms(0755));  // nobody reaches it
  const std::string top = root.path().string() + "/";
  const RunResult made = make_nodes(
      root.path(), {"-u", "nobody", "1", top + "ploven", top + "sbbs/node{N}/", top + "bbs"});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  const auto run_login = [&] {
    return run_watched(script_launch(
        root.path(),
        {"PATH=/usr/bin:/bin", "PLOVEN_NODES=" + top + "ploven", "PLOVCHK=" + door_program(),
         "PLOVEN=" + std::string(PLOVEN_PATH), "CALLER_ID=not a number"},
        {kBoards + "mgetty/ploven-mgetty-login.sh", "1", "/bin/true"}));
  };
  const std::string roots = top + "roots-file";
  write_file(roots, "root's\n");
  std::filesystem::remove(root / "ploven/wrapper.log");
  std::filesystem::create_symlink(roots, root / "ploven/wrapper.log");
  EXPECT_EQ(run_login().exit_code, 0);
  EXPECT_EQ(read_file(roots), "root's\n");
  // The wrapper's own log, as the board's user writes it, gets the notes.
  std::filesystem::remove(root / "ploven/wrapper.log");
  EXPECT_EQ(run_login().exit_code, 0);
  struct stat log {};
  ASSERT_EQ(::stat((root / "ploven/wrapper.log").c_str(), &log), 0);
  EXPECT_EQ(log.st_uid, 65534u);
  EXPECT_NE(read_file(root / "ploven/wrapper.log").find("ploven callerline"), std::string::npos)
      << read_file(root / "ploven/wrapper.log");
}

// Maximus makes every _ of a menu option's arguments a blank before it runs them: a temp path
// with one reaches the wrapper cut in two, which it refuses rather than look for the drop file
// in the first half. Left off, the temp path is Maximus's shipped one.
TEST(MaximusWrapper, RefusesAPathCutAtAnUnderscoreAndDefaultsToTheShippedTempPath) {
  const BoardLayout layout = layouts()[4];  // Maximus
  ASSERT_EQ(layout.name, "maximus");
  const std::string wrapper = kBoards + layout.wrapper;
  {
    SCOPED_TRACE("path cut at an underscore");
    const BoardTree tree(layout);
    tree.expect_refused({wrapper, "1", "{top}/maximus/run", "tmp"}, tree.environment,
                        "Maximus turns every _ of a menu option's arguments into a blank");
  }
  {
    SCOPED_TRACE("temp path left off");
    const BoardTree tree(layout);
    tree.expect_refused({wrapper, "1"}, tree.environment, "in /var/max/run/tmp/node01");
  }
}

// What a board or a caller passes never runs as a command or leads the door elsewhere: a node
// number that is not digits, or a drop file in another node's directory, stops the wrapper
// before the door with a line for the caller and a note for the sysop.
TEST(BoardWrapper, RefusesANodeNumberOfNoDigitsAndAForeignDropFile) {
  const BoardLayout layout = layouts()[2];  // Mystic: node and directory as arguments
  struct Case {
    std::string name;
    std::vector<std::string> arguments;  // {dir} for tree.drop_dir
    std::string note;
  };
  const Case cases[] = {
      {"node_with_a_command", {"1;touch HACKED", "{dir}"}, "is not digits"},
      {"node_with_a_substitution", {"$(touch HACKED)", "{dir}"}, "is not digits"},
      {"node_empty", {"", "{dir}"}, "is not digits"},
      {"node_without_configuration", {"7", "{dir}"}, "no "},
      {"drop_file_of_another_node", {"2", "{dir}"}, "but the drop file is in"},
      {"no_drop_file", {"1", "{top}"}, "no drop file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoardTree tree(layout);
    std::vector<std::string> words = {kBoards + layout.wrapper};
    words.insert(words.end(), c.arguments.begin(), c.arguments.end());
    tree.expect_refused(words, tree.environment, c.note);
  }
}

// ---- Synchronet: the node, its directory and the time limit from the script module ----------

// ploven-sbbs.sh as ploven-sbbs.js runs it in `tree`: the words after the wrapper, {dir} for the
// node's directory.
Launch synchronet_launch(const BoardTree& tree, const std::vector<std::string>& arguments,
                         std::vector<std::string> more_environment = {}) {
  std::vector<std::string> words = {kBoards + "synchronet/ploven-sbbs.sh"};
  for (std::string argument : arguments) {
    if (const auto at = argument.find("{dir}"); at != std::string::npos)
      argument.replace(at, 5, tree.drop_dir);
    words.push_back(argument);
  }
  std::vector<std::string> environment = tree.environment;
  environment.insert(environment.end(), more_environment.begin(), more_environment.end());
  return script_launch(tree.root.path(), environment, words);
}

// Synchronet sets SBBSNNUM and SBBSNODE for its whole multi-node process just before it starts a
// program: two nodes that start one at the same moment can each find the other's there, or one
// of each. The wrappers of two nodes, started together, each with such an environment, still
// pair each node's own caller line with its own drop file: node 1's caller, whose front end
// reported his typed number, is verified; node 2's, whose front end reported another, is not.
TEST(SynchronetWrapper, EachNodePairsItsOwnCallerLineWithItsOwnDropFile) {
  struct Case {
    std::string name;
    bool number_swapped, directory_swapped, set;
  };
  const Case cases[] = {
      {"both_swapped", true, true, true},       {"number_swapped", true, false, true},
      {"directory_swapped", false, true, true}, {"both_own", false, false, true},
      {"neither_set", false, false, false},
  };
  const Lines other_drop =
      with(synchronet_drop(31), {{10, "JOHN OTHER"}, {12, "555-999-0000"}, {13, "555-999-0000"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BoardLayout layout = layouts()[0];
    BoardTree tree(layout);
    const std::string dirs[] = {tree.drop_dir, tree.node_dir(2)};
    write_file(dirs[1] + "DOOR.SYS", text(other_drop, "\n"));
    write_file(dirs[0] + "plovcli.txt", client_report("127.0.0.1", "2323", "5551234567"));
    write_file(dirs[1] + "plovcli.txt", client_report("127.0.0.1", "2323", "5558887777"));
    TempDir scratch;
    std::vector<Launch> launches;
    for (int node = 1; node <= 2; ++node) {
      const int other = 3 - node;
      std::vector<std::string> environment;
      if (c.set) {
        environment = {"SBBSNNUM=" + std::to_string(c.number_swapped ? other : node),
                       "SBBSNODE=" + dirs[(c.directory_swapped ? other : node) - 1]};
      }
      Launch launch =
          synchronet_launch(tree, {std::to_string(node), dirs[node - 1], "60"}, environment);
      launch.out_path = scratch / ("out" + std::to_string(node));
      launch.err_path = scratch / ("err" + std::to_string(node));
      launches.push_back(launch);
    }
    run_together(launches);
    EXPECT_EQ(launches[0].exit_code, 100) << read_file(launches[0].out_path) << tree.log();
    EXPECT_EQ(launches[1].exit_code, 0) << read_file(launches[1].out_path) << tree.log();
    EXPECT_NE(read_file(launches[0].out_path).find("your number is verified"), std::string::npos);
    EXPECT_NE(read_file(launches[1].out_path).find("could not be verified"), std::string::npos);
    EXPECT_EQ(read_file(launches[0].err_path) + read_file(launches[1].err_path), "");
    EXPECT_EQ(read_file(tree.drop_path),
              text(with(synchronet_drop(31), {{15, "50"}, {19, "50"}}), "\n"));
    EXPECT_EQ(read_file(dirs[1] + "DOOR.SYS"), text(other_drop, "\n"));
    EXPECT_EQ(read_file(dirs[0] + "plovmin.txt"), "30\n");
    EXPECT_FALSE(std::filesystem::exists(dirs[1] + "plovmin.txt"));
    EXPECT_EQ(read_file(tree.root / "bbs/data/MWORK/PLOVEN.DAT").find("5558887777"),
              std::string::npos);
    // Each node's caller line holds no number after its call.
    for (const std::string node : {"1", "2"}) {
      const std::string batch = read_file(tree.root / ("bbs/callerid/DERIZ" + node + ".BAT"));
      EXPECT_TRUE(batch.substr(0, batch.find('\r')).ends_with(" " + node + " ")) << batch;
    }
  }
}

// The caller line carries the caller's own time limit, which the module gives, and never one
// below the minutes line 19 gives him already: the door adds its 30 minutes up to that limit, and
// a caller who has more time left than it can add keeps his time. The minutes the door added go
// to the minute bank (plovmin.txt).
TEST(SynchronetWrapper, TheCallerKeepsHisTimeAndGetsTheBonusUpToHisOwnLimit) {
  struct Case {
    std::string name, minutes_left, time_limit, new_minutes, to_the_bank, limit_noted;
  };
  const Case cases[] = {
      {"under_his_limit", "20", "60", "50", "30\n", "60"},
      {"level_40_one_minute_used", "119", "120", "120", "1\n", "120"},
      {"more_left_than_a_call_gives", "119", "60", "119", "0\n", "119"},
      {"limit_with_leading_zeros", "20", "0060", "50", "30\n", "60"},
      {"no_time_left", "0", "30", "30", "30\n", "30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoardLayout layout = layouts()[0];
    layout.drop = with(synchronet_drop(31), {{19, c.minutes_left}});
    BoardTree tree(layout);
    tree.source_says("5551234567");
    const RunResult run = run_watched(synchronet_launch(tree, {"1", "{dir}", c.time_limit}));
    EXPECT_EQ(run.exit_code, 100) << run.out << run.err << tree.log();
    EXPECT_EQ(read_file(tree.drop_path),
              text(with(layout.drop, {{15, "50"}, {19, c.new_minutes}}), "\n"));
    EXPECT_EQ(read_file(tree.drop_dir + "plovmin.txt"), c.to_the_bank);
    EXPECT_NE(tree.log().find("time limit " + c.limit_noted + " minutes"), std::string::npos)
        << tree.log();
  }
}

// The module's arguments are checked before anything runs: a call without them (an old module,
// or the wrapper on the command line by itself), a node directory that is no absolute path or
// holds a control character, a time limit that is not 1 to 4 digits, and a node that is not
// digits stop the wrapper with a line for the caller and a note for the sysop, and change no
// file but the log.
TEST(SynchronetWrapper, RefusesArgumentsThatAreNotTheModulesValues) {
  struct Case {
    std::string name;
    std::vector<std::string> arguments;
    std::string note;
  };
  const Case cases[] = {
      {"none", {}, "takes the node, its directory and the time limit"},
      {"no_time_limit", {"1", "{dir}"}, "takes the node, its directory and the time limit"},
      {"relative_directory", {"1", "sbbs/node1/", "60"}, "no absolute path"},
      {"directory_with_a_line_break", {"1", "{dir}\n", "60"}, "holds a control character"},
      {"directory_with_an_escape", {"1", "{dir}\x1b[2J", "60"}, "holds a control character"},
      {"time_limit_with_a_letter", {"1", "{dir}", "6O"}, "the time limit is not digits"},
      {"time_limit_with_a_command",
       {"1", "{dir}", "60;touch HACKED"},
       "the time limit is not digits"},
      {"time_limit_empty", {"1", "{dir}", ""}, "the time limit is not digits"},
      {"time_limit_too_long", {"1", "{dir}", "12345"}, "the time limit is too long"},
      {"node_with_a_command", {"1;touch HACKED", "{dir}", "60"}, "is not digits"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BoardLayout layout = layouts()[0];
    BoardTree tree(layout);
    tree.source_says("5551234567");
    Tree before = tree_of(tree.root.path());
    before.erase("ploven/wrapper.log");
    const RunResult run = run_watched(synchronet_launch(tree, c.arguments));
    EXPECT_EQ(run.exit_code, 2) << run.out << run.err << tree.log();
    EXPECT_EQ(run.out, "The caller-ID check is not available right now.\r\n");
    EXPECT_NE(tree.log().find(c.note), std::string::npos) << tree.log();
    EXPECT_EQ(control_code_in(tree.log()), std::nullopt) << tree.log();
    Tree after = tree_of(tree.root.path());
    after.erase("ploven/wrapper.log");
    EXPECT_EQ(after, before);
  }
}

// A telnet client on the front end's address and port that names another terminal type than
// SEXPOTS's is no modem call: Synchronet puts no caller ID in its client address then, and what
// stands there is whatever the client sent. Only sexpots, in any letter case, gives a number.
TEST(SynchronetFrontEnd, OnlyTheSexpotsTerminalTypeGivesANumber) {
  struct Case {
    std::string terminal;
    int exit_code;
  };
  const Case cases[] = {
      {"sexpots", 100}, {"SEXPOTS", 100}, {"SexPots", 100},   {"ansi", 0},    {"xterm", 0},
      {"", 0},          {"sexpot", 0},    {"sexpots-bis", 0}, {"unknown", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("terminal '" + c.terminal + "'");
    const BoardLayout layout = layouts()[0];
    BoardTree tree(layout);
    write_file(tree.drop_dir + "plovcli.txt",
               client_report("127.0.0.1", "2323", "5551234567", c.terminal));
    const RunResult run = tree.call();
    EXPECT_EQ(run.exit_code, c.exit_code) << run.out << tree.log();
    EXPECT_TRUE(tree.caller_line_is_empty()) << read_file(tree.batch_path);
    if (c.exit_code == 0) {
      EXPECT_NE(tree.log().find("the caller line has no number"), std::string::npos) << tree.log();
      EXPECT_EQ(read_file(tree.root / "bbs/data/MWORK/PLOVEN.DAT").find("5551234567"),
                std::string::npos);
    }
  }
}

// ---- The time limit of a caller line that no board gives one ---------------------------------

// mgetty's login program writes the caller line before the board knows its caller, so no board
// gives it a time limit: it carries the kit's PLOVEN_TIME_LIMIT (60 unless the sysop sets it),
// and the log names it. A value ploven cannot take writes no line, which the caller is told.
TEST(BoardFrame, ACallerLineWithoutTheBoardsTimeLimitCarriesTheKitsAndTheLogSaysSo) {
  struct Case {
    std::string name, setting, field_4, note;
  };
  const Case cases[] = {
      {"unset", "", "60", "time limit 60 minutes (PLOVEN_TIME_LIMIT)"},
      {"set_by_the_sysop", "90", "90", "time limit 90 minutes (PLOVEN_TIME_LIMIT)"},
      {"not_digits", "9O", "", "wrote no caller line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BoardLayout layout = layouts()[2];  // Mystic, behind mgetty
    BoardTree tree(layout);
    std::vector<std::string> environment = tree.environment;
    environment.push_back("CALLER_ID=5551234567");
    if (!c.setting.empty()) environment.push_back("PLOVEN_TIME_LIMIT=" + c.setting);
    // The board's login keeps the caller line it finds.
    const RunResult run = run_watched(
        script_launch(tree.root.path(), environment,
                      {kBoards + "mgetty/ploven-mgetty-login.sh", "1", "/bin/sh", "-c",
                       "head -n 1 \"$0\" >\"$1\"", tree.batch_path, tree.root / "seen"}));
    EXPECT_EQ(run.exit_code, 0) << run.err << tree.log();
    const std::string seen = read_file(tree.root / "seen");
    if (c.field_4.empty()) {
      EXPECT_EQ(run.out, "Caller ID: verification is not possible on this call.\r\n");
      EXPECT_EQ(seen.find("5551234567"), std::string::npos) << seen;
    } else {
      // REM CID <date> <time limit> <time> <node> <number>
      std::istringstream fields(seen);
      std::string rem, cid, date, time_limit, time, node, number;
      fields >> rem >> cid >> date >> time_limit >> time >> node >> number;
      EXPECT_EQ(time_limit, c.field_4) << seen;
      EXPECT_EQ(node + " " + number, "1 5551234567") << seen;
    }
    EXPECT_NE(tree.log().find(c.note), std::string::npos) << tree.log();
  }
}

// ---- A verified caller keeps his minutes -----------------------------------------------------

// A call of the board's wrapper by caller-ID number `number`: on Synchronet through its front
// end, with the module's time limit of 60; on the others behind mgetty's login program, which
// writes the caller line before the caller is known, with the kit's time limit (60), and runs
// the board's wrapper as the program that follows.
RunResult call_by(const BoardTree& tree, const std::string& number) {
  if (tree.layout.synchronet) {
    tree.source_says(number);
    return tree.call();
  }
  std::vector<std::string> words = {kBoards + "mgetty/ploven-mgetty-login.sh", "1", "/bin/sh",
                                    kBoards + tree.layout.wrapper};
  for (const std::string& word : tree.layout.arguments(tree.drop_dir)) words.push_back(word);
  std::vector<std::string> environment = tree.environment;
  environment.push_back("CALLER_ID=" + number);
  return run_watched(script_launch(tree.root.path(), environment, words));
}

// The door caps a new caller's bonus at the caller line's time limit less the minutes used on
// the node. Whatever the limit the line was written with, a caller with more minutes left keeps
// them, and minutes used on the node (its time record) take none away; one with fewer gains the
// bonus up to the limit. His next call gives 90, another number 0, and the drop file stays as
// the board wrote it.
TEST(BoardWrapper, AVerifiedCallerKeepsHisMinutesAndGainsTheBonusUpToTheLimit) {
  struct Case {
    std::string name, minutes_left;
    std::optional<std::string> time_record;  // NWORK/DOORS.TMP of the node
    std::string new_minutes;
  };
  const Case cases[] = {
      {"more_left_than_the_limit", "119", std::nullopt, "119"},
      {"bonus_up_to_the_limit", "45", std::nullopt, "60"},
      {"bonus_in_full", "20", std::nullopt, "50"},
      {"minutes_used_on_the_node", "45", node_time_record(25, 5), "45"},
      {"minutes_used_and_room_for_the_bonus", "20", node_time_record(25, 5), "50"},
  };
  for (const BoardLayout& board : layouts()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(board.name + " " + c.name);
      BoardLayout layout = board;
      layout.drop = with(board.drop, {{19, c.minutes_left}});
      BoardTree tree(layout);
      if (c.time_record) write_file(tree.drop_dir + "NWORK/DOORS.TMP", *c.time_record);
      const std::string drop = text(layout.drop, layout.line_end);

      const RunResult verified = call_by(tree, "5551234567");
      EXPECT_EQ(verified.exit_code, 100) << verified.out << verified.err << tree.log();
      EXPECT_EQ(read_file(tree.drop_path),
                text(with(layout.drop, {{15, "50"}, {19, c.new_minutes}}), layout.line_end));
      EXPECT_TRUE(tree.caller_line_is_empty()) << read_file(tree.batch_path);
      if (layout.synchronet) {
        EXPECT_EQ(read_file(tree.drop_dir + "plovmin.txt"),
                  std::to_string(std::stoi(c.new_minutes) - std::stoi(c.minutes_left)) + "\n");
      } else {
        EXPECT_NE(tree.log().find("level 50 and " + c.new_minutes + " minutes"), std::string::npos)
            << tree.log();
      }

      write_file(tree.drop_path, drop);
      const RunResult known = call_by(tree, "5551234567");
      EXPECT_EQ(known.exit_code, 90) << known.out << known.err << tree.log();
      const RunResult other = call_by(tree, "5559990000");
      EXPECT_EQ(other.exit_code, 0) << other.out << other.err << tree.log();
      EXPECT_EQ(read_file(tree.drop_path), drop);
    }
  }
}

// A time limit that must be raised and cannot be (a caller line whose field 4 cannot take other
// digits without moving the number, or a full disk) runs no door: the caller is told that he
// cannot be verified on this call, the drop file, the register and the call log stay, and the
// old line keeps no number.
TEST(BoardWrapper, ATimeLimitThatCannotBeRaisedRunsNoDoor) {
  struct Case {
    std::string name, batch;
    rlim_t file_size_limit;
  };
  const Case cases[] = {
      {"no_field_4_between_blanks", "5551234567\r\n", RLIM_INFINITY},
      {"full_disk", batch_with_rest("5551234567"), kFullDiskLimit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoardLayout layout = layouts()[2];  // Mystic
    layout.drop = with(layout.drop, {{19, "119"}});
    BoardTree tree(layout);
    write_file(tree.batch_path, c.batch);
    Tree before = tree_of(tree.root.path());
    const RunResult run = tree.call({}, c.file_size_limit);
    EXPECT_EQ(run.exit_code, 2) << run.out << run.err << tree.log();
    EXPECT_EQ(run.out, "Caller ID: verification is not possible on this call.\r\n");
    EXPECT_NE(tree.log().find("time limit could not be raised: the door is not run"),
              std::string::npos)
        << tree.log();
    // The line holds no number: given none, or where that cannot be written, its digits blanked.
    EXPECT_TRUE(tree.caller_line_is_empty() || caller_line_has_no_digit(read_file(tree.batch_path)))
        << read_file(tree.batch_path);
    Tree after = tree_of(tree.root.path());
    for (const std::string name : {"ploven/wrapper.log", "bbs/callerid/DERIZ1.BAT"}) {
      after.erase(name);
      before.erase(name);
    }
    EXPECT_EQ(after, before);
  }
}

}  // namespace
}  // namespace ploven
