// ploven list, find and remove on the standard board: what they show, each failure with its
// message and no file changed, a linked register, the list of removed numbers, and a removal that
// a rebuild from the call log does not undo.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "board_support.h"

namespace ploven {
namespace {

using namespace testing;

std::string sysop_program() { return program_under_test("PLOVEN_PLOVEN", PLOVEN_PATH); }

RunResult run_sysop(const std::filesystem::path& root, const std::vector<std::string>& arguments) {
  return run_watched(sysop_program(), root, {}, arguments);
}

RunResult run_rebuild(const std::filesystem::path& root) {
  return run_watched(rebuild_program(), root / kRegisterDir, {});
}

const std::string kRemovalListName = "DATA/MWORK/PLOVEN.DEL";

// The standard register's first number has a call-log line; its second has none.
const std::string kListed =
    "5559876543  11-30-2026 21:17:42  BOB\u00b7BAUDRATE  SHELBYVILLE,\u00b7IL\n"
    "5550001111\n";

TEST(RegisterCommands, ListShowsEveryLineWithItsCall) {
  TempDir root;
  Board{}.build(root.path());
  const RunResult text = run_sysop(root.path(), {"list"});
  EXPECT_EQ(text.exit_code, 0) << text.err;
  EXPECT_EQ(text.out, kListed);
  EXPECT_EQ(text.err, "");

  const RunResult json = run_sysop(root.path(), {"list", "--json"});
  EXPECT_EQ(json.exit_code, 0) << json.err;
  EXPECT_EQ(json.out,
            "[\n"
            "  {\n"
            "    \"city\": \"SHELBYVILLE, IL\",\n"
            "    \"date\": \"11-30-2026\",\n"
            "    \"name\": \"BOB BAUDRATE\",\n"
            "    \"number\": \"5559876543\",\n"
            "    \"time\": \"21:17:42\"\n"
            "  },\n"
            "  {\n"
            "    \"number\": \"5550001111\"\n"
            "  }\n"
            "]\n");
}

TEST(RegisterCommands, FindShowsEveryLineOfTheNumberInAnyForm) {
  TempDir root;
  Board board;
  // The number twice, once with a blank after it (which the door's comparison would not match).
  board.files[kRegisterName] = kRegister + "5559876543 \r\n";
  board.build(root.path());
  for (const std::string number : {"555-987-6543", "(555) 987 6543", "5559876543"}) {
    SCOPED_TRACE(number);
    const RunResult found = run_sysop(root.path(), {"find", number});
    EXPECT_EQ(found.exit_code, 0) << found.err;
    EXPECT_EQ(found.out,
              "5559876543  11-30-2026 21:17:42  BOB\u00b7BAUDRATE  SHELBYVILLE,\u00b7IL\n"
              "5559876543\u00b7\n");
  }
  const RunResult json = run_sysop(root.path(), {"find", "--json", "555-000-1111"});
  EXPECT_EQ(json.exit_code, 0) << json.err;
  EXPECT_EQ(json.out, "[\n  {\n    \"number\": \"5550001111\"\n  }\n]\n");
}

// What is wrong with the output of a command: a byte below 0x20 other than a line end (or, in
// `json`, any byte from 128 up, a C1 control code's among them); nullopt when there is none.
std::optional<std::string> raw_byte_in(const std::string& out, bool json) {
  for (std::size_t at = 0; at < out.size(); ++at) {
    const auto byte = static_cast<unsigned char>(out[at]);
    if ((byte < 0x20 && byte != '\n') || byte == 0x7F || (json && byte >= 0x80))
      return "byte " + std::to_string(byte) + " at " + bytes_around(out, at, 40);
  }
  return std::nullopt;
}

// Caller text is shown, never obeyed: control codes in the caller line, in the drop file's lines,
// in the register and in the call log's names and cities reach the sysop's terminal from
// explain, check, list and find only shown (^ and a letter, a byte from 128 up as \xNN), and
// their JSON escaped in ASCII; every record on a line of its own.
TEST(RegisterCommands, EveryCommandShowsTheCallersControlCodesVisible) {
  const std::string evil = "\x1b[2J\x1b]0;owned\x07\x08\x7f\x9b";
  TempDir root;
  Board board;
  board.files[kBatchName] = batch_file(kCallerLine + evil);
  board.files[kDropName] =
      text(with(kDrop, {{10, "JANE" + evil}, {11, "\x9b[2J" + evil}, {13, "555-123-4567" + evil}}));
  board.files[kRegisterName] = kRegister + "5551234567" + evil + "\r\n";
  board.files[kLogName] =
      log_line("555-987-6543", "BOB" + evil, "SHELBYVILLE" + evil, "21:17:42 11-30-2026");
  board.build(root.path());
  const std::vector<std::vector<std::string>> commands = {
      {"explain"},
      {"explain", "--json"},
      {"check"},
      {"list"},
      {"list", "--json"},
      {"find", "555-987-6543"},
      {"find", "--json", "555-987-6543"},
  };
  for (const std::vector<std::string>& command : commands) {
    const bool json = std::find(command.begin(), command.end(), "--json") != command.end();
    SCOPED_TRACE(command[0] + (json ? " --json" : ""));
    const RunResult run = run_watched(sysop_program(), root.path(), {"TASK=1"}, command);
    EXPECT_LE(run.exit_code, 1) << run.err;
    EXPECT_FALSE(run.out.empty());
    EXPECT_EQ(raw_byte_in(run.out, json), std::nullopt) << run.out;
    EXPECT_EQ(raw_byte_in(run.err, false), std::nullopt) << run.err;
  }
  const RunResult listed = run_watched(sysop_program(), root.path(), {}, {"list"});
  EXPECT_NE(listed.out.find("BOB^[[2J^[]0;owned^G^H^?\\x9B  SHELBYVILLE^[[2J"), std::string::npos)
      << listed.out;
}

// Each failure of the three commands: its exit code, its message, and the board as it was.
struct Failure {
  std::string name;
  std::vector<std::string> arguments;
  BoardEdit board;
  int exit_code;
  std::string message;  // all of standard error, or its start for a usage error
  std::string out = "";
};

void PrintTo(const Failure& failure, std::ostream* out) { *out << failure.name; }

const BoardEdit kNoRegister = file(kRegisterName, std::nullopt);
const BoardEdit kRegisterADirectory = directory_at(kRegisterName);
const BoardEdit kNoConfig = file(kConfigName, std::nullopt);
const BoardEdit kStandard = [](Board&) {};

const std::string kNoDigit = "NUMBER: a telephone number holds a digit: ---\n";

const Failure kFailures[] = {
    {"list_no_register",
     {"list"},
     kNoRegister,
     1,
     "ploven list: DATA\\MWORK\\PLOVEN.DAT: no such file\n"},
    {"find_no_register",
     {"find", "5559876543"},
     kNoRegister,
     1,
     "ploven find: DATA\\MWORK\\PLOVEN.DAT: no such file\n"},
    {"remove_no_register",
     {"remove", "5559876543"},
     kNoRegister,
     1,
     "ploven remove: DATA\\MWORK\\PLOVEN.DAT: no such file\n"},
    {"list_register_unreadable",
     {"list"},
     kRegisterADirectory,
     1,
     "ploven list: DATA\\MWORK\\PLOVEN.DAT: cannot be read\n"},
    {"find_register_unreadable",
     {"find", "5559876543"},
     kRegisterADirectory,
     1,
     "ploven find: DATA\\MWORK\\PLOVEN.DAT: cannot be read\n"},
    {"remove_register_unreadable",
     {"remove", "5559876543"},
     kRegisterADirectory,
     1,
     "ploven remove: DATA\\MWORK\\PLOVEN.DAT: cannot be opened for writing\n"},
    {"list_no_config", {"list"}, kNoConfig, 1, "ploven list: ./PLOVEN.CFG: no such file\n"},
    {"find_no_config",
     {"find", "5559876543"},
     kNoConfig,
     1,
     "ploven find: ./PLOVEN.CFG: no such file\n"},
    {"remove_no_config",
     {"remove", "5559876543"},
     kNoConfig,
     1,
     "ploven remove: ./PLOVEN.CFG: no such file\n"},
    {"find_number_without_digit", {"find", "---"}, kStandard, 2, kNoDigit},
    {"remove_number_without_digit", {"remove", "---"}, kStandard, 2, kNoDigit},
    {"find_not_present",
     {"find", "555-111-2222"},
     kStandard,
     1,
     "ploven find: 5551112222 is not in the register\n"},
    {"find_not_present_json", {"find", "--json", "555-111-2222"}, kStandard, 1, "", "[]\n"},
    {"remove_removal_list_unwritable",
     {"remove", "5559876543"},
     directory_at(kRemovalListName),
     1,
     "ploven remove: DATA\\MWORK\\PLOVEN.DEL: cannot be written, so the rebuild would put the "
     "number back\n"},
    {"remove_not_present",
     {"remove", "555-111-2222"},
     kStandard,
     1,
     "ploven remove: 5551112222 is not in DATA\\MWORK\\PLOVEN.DAT\n"},
};

class RegisterCommandFailure : public ::testing::TestWithParam<Failure> {};

TEST_P(RegisterCommandFailure, SaysWhyAndChangesNothing) {
  const Failure& failure = GetParam();
  TempDir root;
  Board board;
  failure.board(board);
  board.build(root.path());
  const Tree before = tree_of(root.path());
  const RunResult run = run_sysop(root.path(), failure.arguments);
  EXPECT_EQ(run.exit_code, failure.exit_code);
  EXPECT_EQ(run.err.substr(0, failure.message.size()), failure.message) << run.err;
  if (failure.exit_code != 2) {
    EXPECT_EQ(run.err.size(), failure.message.size()) << run.err;
  }
  EXPECT_EQ(run.out, failure.out);
  EXPECT_EQ(tree_of(root.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Table, RegisterCommandFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return info.param.name; });

TEST(RegisterRemove, TakesOutEveryLineOfTheNumberAndListsIt) {
  TempDir root;
  Board board;
  board.files[kRegisterName] = "5559876543\r\n5550001111\r\n5559876543 \r\n5552223333\r\n";
  board.build(root.path());
  const RunResult removed = run_sysop(root.path(), {"remove", "555-987-6543"});
  EXPECT_EQ(removed.exit_code, 0) << removed.err;
  EXPECT_EQ(removed.out,
            "Removed 2 lines of 5559876543 from DATA\\MWORK\\PLOVEN.DAT; the caller is verified "
            "again on the next call.\n"
            "vornaq leaves it out from now on: DATA\\MWORK\\PLOVEN.DEL lists it (delete its line "
            "there to let vornaq take it from the call log).\n");
  EXPECT_EQ(read_file(root / kRegisterName), "5550001111\r\n5552223333\r\n");
  EXPECT_EQ(read_file(root / kRemovalListName), "5559876543\r\n");
  EXPECT_EQ(scratch_files(root / kRegisterDir), std::vector<std::string>{});

  // Once more: nothing to remove, and the list stays as it is.
  EXPECT_EQ(run_sysop(root.path(), {"remove", "5559876543"}).exit_code, 1);
  EXPECT_EQ(read_file(root / kRemovalListName), "5559876543\r\n");
}

// ploven remove `number` on the standard board at `root`, whose `file` holds `bytes`.
RunResult remove_on_board(const TempDir& root, const std::string& file, const std::string& bytes,
                          const std::string& number) {
  Board board;
  board.files[file] = bytes;
  board.build(root.path());
  return run_sysop(root.path(), {"remove", number});
}

// The last line of the register, when it is what a killed append leaves (a page's end after whole
// lines), goes with the removal, and remove names it; one that is not is kept.
TEST(RegisterRemove, NamesTheCutLineItDrops) {
  std::string whole = "5550000001\r\n";
  while (whole.size() + 12 < 8192 - 16) whole += "5552223333\r\n";
  whole += std::string(8192 - 16 - whole.size() - 2, '7') + "\r\n";
  const std::string unended = "5555555559999999";
  const std::string kept = whole.substr(12);
  struct Case {
    std::string name;
    std::string before;
    std::string after;
    std::string dropped_note;
  };
  const std::vector<Case> cases = {
      {"a cut line at a page", whole + unended, kept,
       "Dropped as well: the cut last line \"5555555559999999\", the start of a line that a "
       "killed program did not finish.\n"},
      {"an unended line off a page", whole + unended + "1", kept + unended + "1", ""},
      {"an unended line after an LF", whole + "5\n" + unended.substr(2),
       kept + "5\n" + unended.substr(2), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    const RunResult removed = remove_on_board(root, kRegisterName, c.before, "5550000001");
    EXPECT_EQ(removed.exit_code, 0) << removed.err;
    EXPECT_EQ(removed.out,
              "Removed 1 line of 5550000001 from DATA\\MWORK\\PLOVEN.DAT; the caller is verified "
              "again on the next call.\n" +
                  c.dropped_note +
                  "vornaq leaves it out from now on: DATA\\MWORK\\PLOVEN.DEL lists it (delete its "
                  "line there to let vornaq take it from the call log).\n");
    EXPECT_EQ(read_file(root / kRegisterName), c.after);
  }
}

// The removal list as others may have left it: the number goes on a line of its own where a scan
// reads it, once.
TEST(RegisterRemove, PutsTheNumberOnTheListWhereItsReadingEnds) {
  struct Case {
    std::string name;
    std::string before;
    std::string after;
  };
  const std::vector<Case> cases = {
      {"an empty list", "", "5550001111\r\n"},
      {"a list of others", "5552223333\r\n", "5552223333\r\n5550001111\r\n"},
      {"a last line without its line end", "5552223333", "5552223333\r\n5550001111\r\n"},
      {"a lone LF ends no line", "5552223333\n", "5552223333\n\r\n5550001111\r\n"},
      {"a Ctrl-Z ends the reading", "5552223333\r\n\x1a junk", "5552223333\r\n5550001111\r\n"},
      {"the number there already", "5550001111\r\n", "5550001111\r\n"},
      {"the number there already in another form", "555-000-1111\r\n", "555-000-1111\r\n"},
      // A remove killed between listing its number and replacing the register left it pending:
      // the register shows whether the replacement happened.
      {"a pending number the register lacks stays listed", "5552223333\r\n?pending\r\n",
       "5552223333\r\n5550001111\r\n"},
      {"a pending number the register holds goes", "5552223333\r\n5559876543\r\n?pending\r\n",
       "5552223333\r\n5550001111\r\n"},
      {"a pending number in another form", "(555) 987-6543\r\n?pending\r\n", "5550001111\r\n"},
      {"this number pending, not removed yet", "5550001111\r\n?pending\r\n", "5550001111\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    const RunResult removed = remove_on_board(root, kRemovalListName, c.before, "5550001111");
    EXPECT_EQ(removed.exit_code, 0) << removed.err;
    EXPECT_EQ(read_file(root / kRemovalListName), c.after);
  }
}

// A pending removal is settled by the next remove, even one that finds nothing to remove.
TEST(RegisterRemove, SettlesAPendingRemovalWhenItFindsNothingToRemove) {
  TempDir root;
  Board board;
  board.files[kRemovalListName] = "5552223333\r\n?pending\r\n";
  board.build(root.path());
  const RunResult removed = run_sysop(root.path(), {"remove", "555-222-3333"});
  EXPECT_EQ(removed.exit_code, 1);
  EXPECT_EQ(removed.err, "ploven remove: 5552223333 is not in DATA\\MWORK\\PLOVEN.DAT\n");
  EXPECT_EQ(read_file(root / kRemovalListName), "5552223333\r\n");
  EXPECT_EQ(read_file(root / kRegisterName), kRegister);
}

// A remove that was killed left its scratch file in the register's directory; the next remove
// deletes it. A file of that name that is not a scratch file's (a directory) stays.
TEST(RegisterRemove, DeletesTheScratchFilesOfKilledRemoves) {
  TempDir root;
  Board board;
  board.files["DATA/MWORK/PLOV1A7.TMP"] = "5559876543\r\n";
  board.files["DATA/MWORK/plov002.tmp"] = "";
  board.files["DATA/MWORK/PLOV003.TMP/KEEP"] = "KEEP\r\n";
  board.build(root.path());
  const RunResult removed = run_sysop(root.path(), {"remove", "5550001111"});
  EXPECT_EQ(removed.exit_code, 0) << removed.err;
  EXPECT_EQ(scratch_files(root / kRegisterDir), std::vector<std::string>{"PLOV003.TMP"});
  EXPECT_EQ(read_file(root / kRegisterName), "5559876543\r\n");
}

// A remove that cannot make the new register (here every scratch name is taken) says so and
// leaves every file as it was, the removal list too.
TEST(RegisterRemove, ThatCannotMakeTheNewRegisterChangesNothing) {
  for (const std::string list : {"", "5552223333\r\n"}) {
    SCOPED_TRACE(list.empty() ? "no removal list" : "a removal list");
    TempDir root;
    Board board;
    if (!list.empty()) board.files[kRemovalListName] = list;
    board.build(root.path());
    for (unsigned n = 0; n < 0x1000; ++n) {
      char name[16];
      std::snprintf(name, sizeof name, "PLOV%03X.TMP", n);
      std::filesystem::create_directory(root / (kRegisterDir + "/" + name));
    }
    const Tree before = tree_of(root.path());
    const RunResult removed = run_sysop(root.path(), {"remove", "555-000-1111"});
    EXPECT_EQ(removed.exit_code, 1);
    EXPECT_TRUE(
        removed.err.starts_with("ploven remove: DATA\\MWORK\\PLOVEN.DAT: cannot be replaced: "))
        << removed.err;
    EXPECT_EQ(removed.out, "");
    EXPECT_EQ(tree_of(root.path()), before);
  }
}

// A register that is a link stays one; the file it leads to is rewritten, with its rights.
TEST(RegisterRemove, KeepsALinkedRegistersLink) {
  TempDir root;
  Board board;
  board.files["SHARED/REGISTER.DAT"] = kRegister;
  board.symlinks[kRegisterName] = "../../SHARED/REGISTER.DAT";
  board.build(root.path());
  std::filesystem::permissions(root / "SHARED/REGISTER.DAT", std::filesystem::perms(0664));
  const RunResult removed = run_sysop(root.path(), {"remove", "5550001111"});
  EXPECT_EQ(removed.exit_code, 0) << removed.err;
  EXPECT_NE(removed.out.find(" (the file " + (root / "SHARED/REGISTER.DAT") + " that it links to)"),
            std::string::npos)
      << removed.out;
  ASSERT_TRUE(std::filesystem::is_symlink(root / kRegisterName));
  EXPECT_EQ(std::filesystem::read_symlink(root / kRegisterName), "../../SHARED/REGISTER.DAT");
  EXPECT_EQ(read_file(root / "SHARED/REGISTER.DAT"), "5559876543\r\n");
  EXPECT_EQ(std::filesystem::status(root / "SHARED/REGISTER.DAT").permissions(),
            std::filesystem::perms(0664));
  EXPECT_EQ(scratch_files(root / "SHARED"), std::vector<std::string>{});

  // The door appends through the link to the new file.
  put_caller_on_node(root.path(), 1, "5550001111");
  EXPECT_EQ(run_door(root / node_directory(1)).exit_code, 100);
  EXPECT_EQ(read_file(root / "SHARED/REGISTER.DAT"), "5559876543\r\n5550001111\r\n");
}

// A register with a second name (a hard link) would keep the number under that one: refused.
TEST(RegisterRemove, RefusesARegisterOfSeveralNames) {
  TempDir root;
  Board board;
  board.directories.push_back("SHARED");
  board.hard_links["SHARED/REGISTER.DAT"] = kRegisterName;
  board.build(root.path());
  const Tree before = tree_of(root.path());
  const RunResult removed = run_sysop(root.path(), {"remove", "5550001111"});
  EXPECT_EQ(removed.exit_code, 1);
  EXPECT_EQ(removed.err,
            "ploven remove: DATA\\MWORK\\PLOVEN.DAT: has 2 names (hard links), and a new "
            "register would take this one alone; remove the number with a single name, or by "
            "hand\n");
  EXPECT_EQ(tree_of(root.path()), before);
  EXPECT_EQ(std::filesystem::hard_link_count(root / kRegisterName), 2u);
}

TEST(RegisterRemove, RefusesALinkThatLeadsNowhere) {
  TempDir root;
  Board board;
  board.files.erase(kRegisterName);
  board.symlinks[kRegisterName] = "../../SHARED/REGISTER.DAT";
  board.build(root.path());
  const Tree before = tree_of(root.path());
  const RunResult removed = run_sysop(root.path(), {"remove", "5550001111"});
  EXPECT_EQ(removed.exit_code, 1);
  EXPECT_EQ(removed.err,
            "ploven remove: DATA\\MWORK\\PLOVEN.DAT: is a link that leads to no file\n");
  EXPECT_TRUE(std::filesystem::is_symlink(root / kRegisterName));
  EXPECT_EQ(tree_of(root.path()), before);
}

// The call log still holds the removed caller's call; the rebuild leaves the number out until
// its line on the removal list goes. A caller verified anew is in the register all the same.
TEST(RegisterRemove, StaysRemovedThroughARebuildUntilItsListLineGoes) {
  const std::string removed = "5552223333";
  const std::string later = "5554445555";
  TempDir root;
  Board board;
  board.files[kRegisterName] = kRegister + removed + "\r\n";
  board.files[kLogName] = kLog +
                          log_line("555-222-3333", "RAY REMOVED", "X", "08:00:00 01-02-2026") +
                          log_line("555-444-5555", "LATE CALLER", "Y", "08:00:01 01-02-2026");
  board.build(root.path());

  ASSERT_EQ(run_sysop(root.path(), {"remove", "555-222-3333"}).exit_code, 0);
  EXPECT_EQ(read_file(root / kRegisterName), kRegister);
  const RunResult rebuilt = run_rebuild(root.path());
  EXPECT_EQ(rebuilt.exit_code, 0);
  EXPECT_EQ(rebuilt.err, "VORNAQ VERSION 1.1 BY ORTELLAN\n");
  EXPECT_EQ(read_file(root / kRegisterName), kRegister + later + "\r\n");
  EXPECT_EQ(run_rebuild(root.path()).exit_code, 0);
  EXPECT_EQ(read_file(root / kRegisterName), kRegister + later + "\r\n");

  // Undone by hand: the list's line goes, and the next rebuild takes the number from the log.
  write_file(root / kRemovalListName, "");
  EXPECT_EQ(run_rebuild(root.path()).exit_code, 0);
  EXPECT_EQ(read_file(root / kRegisterName), kRegister + later + "\r\n" + removed + "\r\n");
}

// A removal list that cannot be read stops the rebuild before its first append, as every failure
// does: appending without it could undo removals.
TEST(RegisterRemove, ARemovalListThatCannotBeReadStopsTheRebuild) {
  TempDir root;
  Board board;
  board.files[kLogName] =
      kLog + log_line("555-444-5555", "LATE CALLER", "Y", "08:00:01 01-02-2026");
  directory_at(kRemovalListName)(board);
  board.build(root.path());
  const RunResult rebuilt = run_rebuild(root.path());
  EXPECT_EQ(rebuilt.exit_code, 0);
  EXPECT_TRUE(rebuilt.err.starts_with("VORNAQ VERSION 1.1 BY ORTELLAN\n\nError 75 at pgm-ctr: "))
      << rebuilt.err;
  EXPECT_EQ(read_file(root / kRegisterName), kRegister);
}

TEST(RegisterRemove, TheRemovedCallerIsVerifiedAnew) {
  TempDir root;
  Board{}.build(root.path());
  ASSERT_EQ(run_sysop(root.path(), {"remove", "555-987-6543"}).exit_code, 0);
  put_caller_on_node(root.path(), 1, "5559876543");
  EXPECT_EQ(run_door(root / node_directory(1)).exit_code, 100);
  EXPECT_EQ(read_file(root / kRegisterName), "5550001111\r\n5559876543\r\n");
  // The rebuild finds it in the register and appends nothing.
  EXPECT_EQ(run_rebuild(root.path()).exit_code, 0);
  EXPECT_EQ(read_file(root / kRegisterName), "5550001111\r\n5559876543\r\n");
}

// The door registers a number in the form that the caller line gives it, and logs it in the
// drop file's: both are one number. Removed in a third form, it stays out of every rebuild, and
// out of a rebuild in a directory of its own with copies of the register and the list.
TEST(RegisterRemove, StaysRemovedWhateverFormsTheRegisterAndTheLogHoldItIn) {
  TempDir root;
  Board board;
  caller_line("REM CID 12-22-2026 60 14:03 1 (555) 1234567")(board);
  drop_lines({{13, "(555) 123-4567"}})(board);
  board.build(root.path());
  ASSERT_EQ(run_door(root.path()).exit_code, 100);
  ASSERT_EQ(read_file(root / kRegisterName), kRegister + "(555) 1234567\r\n");

  const RunResult removed = run_sysop(root.path(), {"remove", "555 123 4567"});
  ASSERT_EQ(removed.exit_code, 0) << removed.err;
  EXPECT_EQ(read_file(root / kRegisterName), kRegister);
  EXPECT_EQ(read_file(root / kRemovalListName), "5551234567\r\n");
  EXPECT_EQ(run_rebuild(root.path()).err, kVornaqBanner);
  EXPECT_EQ(read_file(root / kRegisterName), kRegister);

  // The manual's recipe: the register and its list copied to a directory of their own, the
  // rebuild run there, the register copied back.
  const std::filesystem::path maintenance = root.path() / "MAINT";
  write_file(maintenance / "PLOVEN.CFG", text({"-", "-", "../LOGS/PLOVEN.LOG"}));
  for (const std::string name : {"PLOVEN.DAT", "PLOVEN.DEL"})
    std::filesystem::copy_file(root.path() / kRegisterDir / name, maintenance / name);
  EXPECT_EQ(run_watched(rebuild_program(), maintenance, {}).err, kVornaqBanner);
  EXPECT_EQ(read_file(maintenance / "PLOVEN.DAT"), kRegister);

  // Without its list beside it, the copy gets the number back.
  std::filesystem::remove(maintenance / "PLOVEN.DEL");
  EXPECT_EQ(run_watched(rebuild_program(), maintenance, {}).err, kVornaqBanner);
  EXPECT_EQ(read_file(maintenance / "PLOVEN.DAT"), kRegister + "(555) 1234567\r\n");
}

// However the sysop writes a number on the list, the rebuild leaves out the log's lines of it.
TEST(RegisterRemove, TheRebuildComparesTheListsNumbersByTheirKeys) {
  struct Case {
    std::string list;
    bool left_out;
  };
  const std::vector<Case> cases = {
      {"5554445555\r\n", true},   {"555-444-5555\r\n", true},  {"(555) 444-5555\r\n", true},
      {"555.444.5555\r\n", true}, {" 555 444 5555\r\n", true}, {"5554445556\r\n", false},
      {"15554445555\r\n", false}, {"5554445555?\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    for (const std::string phone : {"555-444-5555", "(555) 444-5555"}) {
      SCOPED_TRACE(phone);
      TempDir root;
      Board board;
      board.files[kLogName] = kLog + log_line(phone, "LATE CALLER", "Y", "08:00:01 01-02-2026");
      board.files[kRemovalListName] = c.list;
      board.build(root.path());
      EXPECT_EQ(run_rebuild(root.path()).err, kVornaqBanner);
      const std::string line = phone == "555-444-5555" ? "5554445555" : "(555) 4445555";
      EXPECT_EQ(read_file(root / kRegisterName),
                c.left_out ? kRegister : kRegister + line + "\r\n");
    }
  }
}

// A list line longer than any number stops the rebuild before its first append, and the remove
// before it changes anything, each naming the file and the line. A list of gigabytes with no
// line end in it is refused as quickly, read no further than the bound.
TEST(RegisterRemove, AListLineLongerThanANumberIsRefusedWithItsPlace) {
  TempDir root;
  Board board;
  board.files[kLogName] =
      kLog + log_line("555-444-5555", "LATE CALLER", "Y", "08:00:01 01-02-2026");
  board.files[kRemovalListName] = "5552223333\r\n" + std::string(16367, '7') + "\r\n";
  board.build(root.path());
  const Tree before = tree_of(root.path());
  const RunResult rebuilt = run_rebuild(root.path());
  EXPECT_EQ(rebuilt.exit_code, 0);
  EXPECT_TRUE(rebuilt.err.starts_with(kVornaqBanner +
                                      "PLOVEN.DEL: line 2 is longer than a number can be (over "
                                      "16366 bytes): the rebuild cannot tell which numbers stay "
                                      "out; mend the line\n\nError 15 at pgm-ctr: "))
      << rebuilt.err;
  const RunResult removed = run_sysop(root.path(), {"remove", "5550001111"});
  EXPECT_EQ(removed.exit_code, 1);
  EXPECT_EQ(removed.err,
            "ploven remove: DATA\\MWORK\\PLOVEN.DEL: line 2 is longer than a number can be (over "
            "16366 bytes); mend the line, then remove the number again\n");
  EXPECT_EQ(tree_of(root.path()), before);

  // A line of exactly the most a number can be is a number.
  write_file(root / kRemovalListName, "5552223333\r\n" + std::string(16366, '7') + "\r\n");
  EXPECT_EQ(run_rebuild(root.path()).err, kVornaqBanner);

  // Sparse: three gigabytes of NUL bytes, no line end.
  write_file(root / kRegisterName, kRegister);
  const std::filesystem::path list = root / kRemovalListName;
  std::filesystem::resize_file(list, 0);
  std::filesystem::resize_file(list, std::uintmax_t{3} << 30);
  const RunResult sparse_remove = run_sysop(root.path(), {"remove", "5550001111"});
  EXPECT_EQ(sparse_remove.exit_code, 1);
  EXPECT_EQ(sparse_remove.err,
            "ploven remove: DATA\\MWORK\\PLOVEN.DEL: line 1 is longer than a number can be (over "
            "16366 bytes); mend the line, then remove the number again\n");
  const RunResult sparse_rebuild = run_rebuild(root.path());
  EXPECT_TRUE(sparse_rebuild.err.starts_with(kVornaqBanner + "PLOVEN.DEL: line 1 is longer"))
      << sparse_rebuild.err;
  EXPECT_EQ(read_file(root / kRegisterName), kRegister);
  EXPECT_EQ(std::filesystem::file_size(list), std::uintmax_t{3} << 30);
}

}  // namespace
}  // namespace ploven
