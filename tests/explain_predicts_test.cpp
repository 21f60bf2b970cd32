// explain against the door as the board's user runs it: directories and files that user cannot
// write or read, a register lock that another program holds, a temporary directory that is gone
// or cannot be written, and a drop file with lone LFs inside its lines. Each case runs the
// explain-then-door stand-in, which fails on any wrong prediction of the exit code or of a
// changed file; the files the door changed are compared besides, and some cases read explain's
// text as the sysop sees it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "board_support.h"
#include "support/host/host.h"

namespace ploven {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// The board's user, as Debian has it.
constexpr const char* kUserName = "nobody";
constexpr unsigned kUserId = 65534;
constexpr unsigned kGroupId = 65534;

bool under_ci() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string_view(ci) == "true";
}

// Why these tests cannot run the door as another user here, or empty when they can.
std::string why_no_other_user() {
  if (::geteuid() != 0) return "the tests do not run as root, so setpriv cannot switch users";
  if (::access("/usr/bin/setpriv", X_OK) != 0) return "/usr/bin/setpriv is missing";
  return "";
}

#define NEED_ANOTHER_USER()                                              \
  if (const std::string reason = why_no_other_user(); !reason.empty()) { \
    if (under_ci()) FAIL() << reason;                                    \
    GTEST_SKIP() << reason;                                              \
  }

// The board belongs to its user, as on a real board.
void give_to_user(const fs::path& root) {
  ::chmod(root.c_str(), 0755);
  ::lchown(root.c_str(), kUserId, kGroupId);
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
    ::lchown(entry.path().c_str(), kUserId, kGroupId);
}

std::vector<std::string> modes_for(const fs::path& root,
                                   const std::vector<std::pair<std::string, mode_t>>& modes) {
  std::vector<std::string> failures;
  for (const auto& [name, mode] : modes) {
    if (::chmod((root / name).c_str(), mode) != 0) failures.push_back(name);
  }
  return failures;
}

struct RightsCase {
  std::string name;
  BoardEdit board;
  std::vector<std::pair<std::string, mode_t>> modes;  // set after the board is the user's
  int exit_code;
  std::optional<Changes> changes;  // what the door changes; none: the prediction alone counts
  std::string summary;             // the start of explain's summary: the outcome, what fails
  bool check_finds = true;         // check --user finds the fault before the call
};

void PrintTo(const RightsCase& c, std::ostream* out) { *out << c.name; }

const Changes kRewritten = {{kDropName, rewritten("40")}};

std::vector<RightsCase> rights_cases() {
  return {
      {"node_directory_unwritable",
       nullptr,
       {{"NODE1", 0555}},
       100,
       plus(kRegistered, kLogged),
       "exit 100, but DOOR.SYS would not be raised: rewrite_drop_file at door.cpp line "},
      {"register_directory_unwritable_register_missing",
       file(kRegisterName, std::nullopt),
       {{kRegisterDir, 0555}},
       100,
       plus(kLogged, kRewritten),
       "exit 100, but the number would not be registered: register_caller at door.cpp line "},
      {"log_directory_unwritable_log_missing",
       file(kLogName, std::nullopt),
       {{"LOGS", 0555}},
       100,
       plus(kRegistered, kRewritten),
       "exit 100, but no call-log line would be written: log_call at door.cpp line "},
      {"register_read_only",
       nullptr,
       {{kRegisterName, 0444}},
       100,
       plus(kLogged, kRewritten),
       "exit 100, but the number would not be registered: register_caller at "},
      {"call_log_read_only",
       nullptr,
       {{kLogName, 0444}},
       100,
       plus(kRegistered, kRewritten),
       "exit 100, but no call-log line would be written: log_call at "},
      {"drop_file_unreadable",
       nullptr,
       {{kDropName, 0200}},
       0,
       kNothing,
       "exit 0, no match: the door could not read all it compares: read_drop_file at "},
      {"batch_file_unreadable",
       nullptr,
       {{kBatchName, 0200}},
       0,
       kNothing,
       "exit 0, no match: the door could not read all it compares: read_caller_line at "},
      {"batch_directory_unsearchable",
       nullptr,
       {{"CALLERID", 0644}},
       0,
       kNothing,
       "exit 0, no match: the door could not read all it compares: read_caller_line at "},
      {"node_time_record_read_only",
       nullptr,
       {{kNodeTimeName, 0444}},
       100,
       std::nullopt,
       "exit 100, but the node time record would not be read, so line 19 is capped as if no "
       "minutes were used: read_node_time_record at "},
      {"nwork_unwritable_record_missing",
       file(kNodeTimeName, std::nullopt),
       {{"NODE1/NWORK", 0555}},
       100,
       std::nullopt,
       "exit 100, but the node time record would not be read"},
      // A node without NWORK is sound: the door counts no minutes used, and nothing fails.
      {"node_without_nwork",
       [](Board& b) {
         b.files.erase(kNodeTimeName);
         b.directories.push_back("NODE1");
       },
       {},
       100,
       verified("60"),
       "exit 100: newly verified, the number registered and logged, DOOR.SYS raised",
       false},
  };
}

// The stand-in's verdict and the door's changes for one run of it.
void expect_predicted(const RunResult& result, int exit_code, const Tree& before,
                      const fs::path& root, const std::optional<Changes>& changes) {
  ASSERT_EQ(result.signal, 0) << "ended by a signal (SIGALRM: it hung)";
  EXPECT_EQ(result.err, "") << "explain's prediction was wrong";
  EXPECT_EQ(result.exit_code, exit_code);
  if (changes) expect_tree(before, tree_of(root), *changes);
}

class ExplainPredictsTheBoardUser : public ::testing::TestWithParam<RightsCase> {};

// The case's board at `root`, given to the board's user, with the case's modes set.
void build_for_user(const RightsCase& c, const std::filesystem::path& root) {
  Board board;
  if (c.board) c.board(board);
  board.build(root);
  give_to_user(root);
  ASSERT_EQ(modes_for(root, c.modes), std::vector<std::string>{});
}

// explain itself runs as the board's user.
TEST_P(ExplainPredictsTheBoardUser, RunAsThatUser) {
  NEED_ANOTHER_USER();
  const RightsCase& c = GetParam();
  TempDir root;
  build_for_user(c, root.path());
  if (HasFatalFailure()) return;
  const Tree before = tree_of(root.path());
  const RunResult result =
      run_watched("/usr/bin/setpriv", root.path(), {"TASK=1"},
                  {"--reuid=" + std::to_string(kUserId), "--regid=" + std::to_string(kGroupId),
                   "--clear-groups", "--", EXPLAIN_THEN_DOOR_PATH});
  expect_predicted(result, c.exit_code, before, root.path(), c.changes);
}

// explain runs as root and is told the user with --user; before the call, its summary names the
// outcome and the step that keeps the door from its work, and check finds the fault.
TEST_P(ExplainPredictsTheBoardUser, NamedByRoot) {
  NEED_ANOTHER_USER();
  const RightsCase& c = GetParam();
  TempDir root;
  build_for_user(c, root.path());
  if (HasFatalFailure()) return;
  const Tree before = tree_of(root.path());
  const RunResult explained = run_watched(PLOVEN_PATH, root.path(), {"TASK=1"},
                                          {"explain", std::string("--user=") + kUserName});
  EXPECT_NE(explained.out.find("\nSummary: " + c.summary), std::string::npos) << explained.out;
  EXPECT_EQ(explained.out.find("Steps that would fail: none") != std::string::npos, !c.check_finds)
      << explained.out;
  const RunResult checked = run_watched(PLOVEN_PATH, root.path(), {"TASK=1"},
                                        {"check", std::string("--user=") + kUserName});
  EXPECT_EQ(checked.exit_code, c.check_finds ? 1 : 0) << checked.out;
  EXPECT_EQ(tree_of(root.path()), before);
  const RunResult result = run_watched(EXPLAIN_THEN_DOOR_PATH, root.path(),
                                       {"TASK=1", std::string("PLOVEN_DOOR_USER=") + kUserName});
  expect_predicted(result, c.exit_code, before, root.path(), c.changes);
}

INSTANTIATE_TEST_SUITE_P(Rights, ExplainPredictsTheBoardUser, ::testing::ValuesIn(rights_cases()),
                         [](const auto& info) { return info.param.name; });

RunResult explain_text(const fs::path& root, std::vector<std::string> arguments = {}) {
  arguments.insert(arguments.begin(), "explain");
  return run_watched(PLOVEN_PATH, root, {"TASK=1"}, arguments);
}

TEST(ExplainPredictsTheBoardUserText, NamesTheStepsThatFail) {
  NEED_ANOTHER_USER();
  Board board;
  TempDir root;
  board.build(root.path());
  give_to_user(root.path());
  ASSERT_EQ(modes_for(root.path(), {{"NODE1", 0555}}), std::vector<std::string>{});
  const RunResult result = explain_text(root.path(), {std::string("--user=") + kUserName});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out.find("Steps that would fail: none"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("rewrite_drop_file"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("would change:"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find(kDropName + " (found; may read, may not replace it)"),
            std::string::npos)
      << result.out;

  EXPECT_TRUE(result.out.starts_with("Blanks show as")) << result.out;

  // Root without --user works as the owner of the board's tree, so it predicts the same failure.
  const RunResult as_root = explain_text(root.path());
  EXPECT_EQ(as_root.exit_code, 0) << as_root.err;
  EXPECT_EQ(as_root.out.find("would change:"), std::string::npos) << as_root.out;
  EXPECT_NE(as_root.out.find(kDropName + " (found; may read, may not replace it)"),
            std::string::npos)
      << as_root.out;
  EXPECT_TRUE(as_root.out.starts_with("Blanks show as")) << as_root.out;
}

// In a tree of root's own, root explains with root's rights, and says so.
TEST(ExplainPredictsTheBoardUserText, RootInItsOwnTreeSaysWhoseRightsItShows) {
  if (::geteuid() != 0) PLOVEN_CANNOT_CHECK("only root shows root's rights");
  Board board;
  TempDir root;
  board.build(root.path());
  ASSERT_EQ(modes_for(root.path(), {{"NODE1", 0555}}), std::vector<std::string>{});
  const RunResult as_root = explain_text(root.path());
  EXPECT_NE(as_root.out.find("DOOR.SYS (" + kDropName + ") would change"), std::string::npos)
      << as_root.out;
  EXPECT_NE(as_root.out.find(kDropName + " (found; may read, may replace it)"), std::string::npos)
      << as_root.out;
  EXPECT_TRUE(as_root.out.starts_with("Run as root, explain shows root's rights")) << as_root.out;
}

TEST(ExplainPredictsTheBoardUserText, AnUnknownUserIsAUsageError) {
  TempDir root;
  Board().build(root.path());
  const RunResult result = explain_text(root.path(), {"--user=no-such-user-here"});
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.err,
            "ploven explain: --user no-such-user-here: no user no-such-user-here on this host\n");
}

// Another program holds the register's lock for as long as both runs take: the door waits for
// it, gives up, and registers nothing; the call log and the drop file change all the same.
TEST(ExplainPredictsAHeldLock, TheWaitAndItsOutcome) {
  Board board;
  TempDir root;
  board.build(root.path());
  host::File holder;
  ASSERT_EQ(host::open_existing((root.path() / kRegisterName).string(), host::Access::read_write,
                                host::Share::deny_none, holder),
            DosError::none);
  ASSERT_EQ(host::lock_file(holder, std::chrono::milliseconds(0)), DosError::none);

  const RunResult text = explain_text(root.path());
  EXPECT_NE(text.out.find("is locked by another program now: the door waits up to 5 s"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("register_caller (door.cpp line "), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("error 70"), std::string::npos) << text.out;

  const Tree before = tree_of(root.path());
  const RunResult result = run_watched(EXPLAIN_THEN_DOOR_PATH, root.path(), {"TASK=1"});
  expect_predicted(result, 100, before, root.path(), plus(kLogged, kRewritten));
}

// explain keeps its edits in memory: the temporary directory plays no part.
TEST(ExplainPredictsWithoutATemporaryDirectory, GoneOrUnwritable) {
  for (const std::string tmpdir : {"/nonexistent", "/proc"}) {
    SCOPED_TRACE(tmpdir);
    Board board;
    TempDir root;
    board.build(root.path());
    const Tree before = tree_of(root.path());
    // Run as they are, not under PLOVEN_RUN_UNDER's command: valgrind itself needs TMPDIR.
    Launch launch{EXPLAIN_THEN_DOOR_PATH, root.path(), {"TASK=1", "TMPDIR=" + tmpdir}, {}};
    launch.run_under = false;
    const RunResult result = run_watched(launch);
    expect_predicted(result, 100, before, root.path(), verified("40"));
  }
}

// A lone LF is data inside a line of a DOS drop file: the door changes lines 15 and 19 still.
TEST(ExplainPredictsLoneLineFeeds, InsideDropFileLines) {
  const std::string drop_with_lfs =
      text(with(kDrop, {{3, "SPRING\nFIELD"}, {10, "JANE\nCALLER"}, {16, "X\nY"}}));
  Board board;
  file(kDropName, drop_with_lfs)(board);
  TempDir root;
  board.build(root.path());

  const RunResult text_run = explain_text(root.path());
  EXPECT_NE(text_run.out.find("  line 15: \"" + kDrop[14] + "\" -> \"50\""), std::string::npos)
      << text_run.out;
  EXPECT_NE(text_run.out.find("  line 19: \"" + kDrop[18] + "\" -> \"40\""), std::string::npos)
      << text_run.out;
  EXPECT_EQ(text_run.out.find("  line 16:"), std::string::npos) << text_run.out;

  const Tree before = tree_of(root.path());
  const RunResult result = run_watched(EXPLAIN_THEN_DOOR_PATH, root.path(), {"TASK=1"});
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exit_code, 100);
  EXPECT_EQ(tree_of(root.path())[kDropName],
            text(with(with(kDrop, {{3, "SPRING\nFIELD"}, {10, "JANE\nCALLER"}, {16, "X\nY"}}),
                      {{15, "50"}, {19, "40"}})));
}

// The front end writes the batch file for each call before the board writes the drop file: a
// batch file older than the drop file is flagged, one written after it is not.
TEST(ExplainShowsTheCallerLineAge, FlagsABatchFileOlderThanTheDropFile) {
  struct AgeCase {
    std::string name;
    std::chrono::seconds batch_before_drop;
    bool flagged;
  };
  const AgeCase cases[] = {{"older_by_an_hour", std::chrono::hours(1), true},
                           {"written_after_the_drop_file", std::chrono::seconds(-5), false}};
  for (const AgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    Board().build(root.path());
    const fs::file_time_type drop_written =
        fs::file_time_type::clock::now() - std::chrono::minutes(2);
    fs::last_write_time(root.path() / kDropName, drop_written);
    fs::last_write_time(root.path() / kBatchName, drop_written - c.batch_before_drop);
    const RunResult result = explain_text(root.path());
    EXPECT_NE(result.out.find("  the batch file was written "), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("1 h 0 min 0 s before the drop file") != std::string::npos, c.flagged)
        << result.out;
    EXPECT_EQ(result.out.find("may be an earlier caller's") != std::string::npos, c.flagged)
        << result.out;
  }
}

// What a register's last line becomes: explain shows the cut that the door's append makes, in the
// words the sysop reads, and only where the door makes one.
TEST(ExplainShowsTheCutLine, AsTheDoorMakesIt) {
  std::string whole;
  while (whole.size() + 12 < 4096 - 16) whole += "5559876543\r\n";
  whole += std::string(4096 - 16 - whole.size() - 2, '7') + "\r\n";
  std::string lf_lines;
  for (int n = 0; lf_lines.size() + 11 <= 4096; ++n)
    lf_lines += std::to_string(5550000000L + n) + "\n";
  lf_lines += std::string(4096 - lf_lines.size() - 1, '5') + "\n";
  struct Case {
    std::string name;
    std::string before;
    std::string after;
    std::string shown;  // the heading of the register's part of explain's text
  };
  const std::string gain = " would gain:\n  + \"5551234567\"\n";
  const std::string ended = " would end its last line, which has no line end, and";
  const Case cases[] = {
      {"a cut line at a page", whole + "5555555559999999", whole + "5551234567\r\n",
       " would cut off its last line \"5555555559999999\", the start of a line that a killed "
       "program did not finish, and" +
           gain},
      {"an unended line off a page", whole + "55555555599999999",
       whole + "55555555599999999\r\n5551234567\r\n", ended + gain},
      {"a page of LF-ended lines", lf_lines, lf_lines + "\r\n5551234567\r\n", ended + gain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board board;
    file(kRegisterName, c.before)(board);
    TempDir root;
    board.build(root.path());
    const RunResult text_run = explain_text(root.path());
    const std::string heading = fs::path(kRegisterName).string();
    EXPECT_NE(text_run.out.find(heading + c.shown), std::string::npos) << text_run.out;

    const Tree before = tree_of(root.path());
    const RunResult result = run_watched(EXPLAIN_THEN_DOOR_PATH, root.path(), {"TASK=1"});
    expect_predicted(result, 100, before, root.path(),
                     plus(verified("40"), {{kRegisterName, c.after}}));
  }
}

// The new minutes: explain says the time limit caps them exactly where the door caps line 19
// (the example's 45 + 30 = 75 over the limit of 60, less 20 used, is 40; 10 + 30 is not capped).
TEST(ExplainShowsTheTimeCap, WhereTheDoorCapsLine19) {
  struct Case {
    std::string name;
    BoardEdit board;
    std::string minutes;  // line 19 as the door writes it
    bool capped;
  };
  const Case cases[] = {
      {"over the time limit", [](Board&) {}, "40", true},
      {"under the time limit", drop_lines({{19, "10"}}), "40", false},
      {"just at the time limit", drop_lines({{19, "30"}}), "60", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board board;
    c.board(board);
    TempDir root;
    board.build(root.path());
    const RunResult text_run = explain_text(root.path());
    EXPECT_EQ(text_run.out.find("capped at limit") != std::string::npos, c.capped) << text_run.out;

    const Tree before = tree_of(root.path());
    const RunResult result = run_watched(EXPLAIN_THEN_DOOR_PATH, root.path(), {"TASK=1"});
    expect_predicted(result, 100, before, root.path(), verified(c.minutes));
  }
}

// A file's name is a link that leads to no file: explain shows the file the door makes through
// it, and the steps that fail where the file is missing, no more.
TEST(ExplainShowsALinkThatLeadsNowhere, AsTheFileTheDoorMakes) {
  struct Case {
    std::string name;  // the file's name in the board
    std::string role;
    std::string dos_name;
    std::string made;  // where the door makes it
  };
  const Case cases[] = {
      {kRegisterName, "register", "DATA\\MWORK\\PLOVEN.DAT", "DATA/MWORK/REAL.DAT"},
      {kLogName, "call log", "LOGS\\PLOVEN.LOG", "LOGS/REAL.DAT"},
      {kNodeTimeName, "node time record", "NODE1\\NWORK\\DOORS.TMP", "NODE1/NWORK/REAL.DAT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.role);
    Board board;
    board.files.erase(c.name);
    board.symlinks[c.name] = "REAL.DAT";
    TempDir root;
    board.build(root.path());
    const RunResult result = explain_text(root.path());
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_NE(result.out.find("  " + c.role + ": \"" + c.dos_name + "\" -> " + c.made +
                              " (missing; may make it)\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("  " + c.made + ": made\n"), std::string::npos) << result.out;
    const auto failed_steps = [](const std::string& out) { return out.substr(out.find("Steps")); };
    Board missing;
    missing.files.erase(c.name);
    missing.directories.push_back(fs::path(c.name).parent_path().string());
    TempDir missing_root;
    missing.build(missing_root.path());
    EXPECT_EQ(failed_steps(result.out), failed_steps(explain_text(missing_root.path()).out));
  }
}

// ploven dropfile, which the wrappers read the drop file with, gives line 13 as the door read it
// for its telephone text (explain shows the door's value): whatever lines before it hold.
TEST(DropFileReadsAsTheDoor, Line13) {
  struct Case {
    std::string name;
    std::string drop;  // the drop file's bytes
  };
  const Case cases[] = {
      {"the standard drop file", text(kDrop)},
      {"a name line too long for a text", text(with(kDrop, {{10, std::string(1 << 20, 'N')}}))},
      {"lone LFs inside lines", text(with(kDrop, {{3, "SPRING\nFIELD"}, {10, "JANE\nCALLER"}}))},
      {"Unix lines", text(kDrop, "\n")},
      {"a telephone line too long for a text",
       text(with(kDrop, {{13, std::string(1 << 20, '5')}}))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board board;
    file(kDropName, c.drop)(board);
    TempDir root;
    board.build(root.path());
    const RunResult json = explain_text(root.path(), {"--json"});
    const std::string key = "\"phone_raw\": \"";
    const std::size_t at = json.out.find(key);
    ASSERT_NE(at, std::string::npos) << json.out;
    const std::string door_phone =
        json.out.substr(at + key.size(), json.out.find('"', at + key.size()) - at - key.size());
    const RunResult line =
        run_watched(PLOVEN_PATH, root.path(), {}, {"dropfile", kDropName, "--line", "13"});
    EXPECT_EQ(line.exit_code == 0 ? line.out : "\n", door_phone + "\n") << line.err;
  }
}

}  // namespace
}  // namespace ploven
