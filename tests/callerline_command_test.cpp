// ploven callerline on the standard board: from each caller-ID source the caller line that the
// door then matches or does not, the rest of the batch file kept, clear failures, a source that
// cannot be read giving no number, a line that cannot be written (a full disk) leaving no number
// and its own exit code, a batch file the board's user can read, and one that a reader never
// finds half written; and ploven dropfile's lines by the door's rules, shown on a terminal.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "board_support.h"
#include "call_stepper.h"

namespace ploven {
namespace {

using namespace testing;

std::string sysop_program() { return program_under_test("PLOVEN_PLOVEN", PLOVEN_PATH); }

// The batch file's bytes with the clock fields of its caller line (date and time) masked.
std::string masked(const std::string& batch) {
  // REM CID MM-DD-YYYY <limit> HH:MM <rest>
  constexpr std::string_view lead = "REM CID ";
  constexpr std::size_t date_length = 10;
  constexpr std::size_t time_length = 5;
  if (!batch.starts_with(lead)) return batch;
  const std::size_t limit_at = lead.size() + date_length + 1;
  const std::size_t limit_end = batch.find(' ', limit_at);
  if (limit_end == std::string::npos || batch.size() < limit_end + 1 + time_length + 1)
    return batch;
  std::string out = "REM CID {date} ";
  out.append(batch, limit_at, limit_end - limit_at);
  out.append(" {time} ");
  out.append(batch, limit_end + 1 + time_length + 1);
  return out;
}

struct SourceCase {
  std::string name;
  std::vector<std::string> arguments;
  std::vector<std::string> environment;
  Tree extra_files;
  std::string number;  // the number the caller line ends with; empty: none
  int door_exit_code;  // the standard caller typed 555-123-4567
};

TEST(CallerLineCommand, EachSourceGivesTheLineTheDoorMatches) {
  const std::string report_1 =
      "RING\r\n\r\nDATE = 1224\r\nTIME = 1203\r\nNMBR = 5551234567\r\nNAME = JANE CALLER\r\n";
  const SourceCase cases[] = {
      {"number", {"--number", "555-123-4567"}, {}, {}, "5551234567", 100},
      {"number_with_country_code",
       {"--number", "+1 555 123 4567", "--drop-country-code", "1"},
       {},
       {},
       "5551234567",
       100},
      {"number_with_country_code_kept", {"--number", "15551234567"}, {}, {}, "15551234567", 0},
      {"number_withheld", {"--number", "P"}, {}, {}, "", 0},
      {"number_empty", {"--number", ""}, {}, {}, "", 0},
      {"caller_id", {"--caller-id-env"}, {"CALLER_ID=5551234567"}, {}, "5551234567", 100},
      {"caller_id_none", {"--caller-id-env"}, {"CALLER_ID=none"}, {}, "", 0},
      {"caller_id_unset", {"--caller-id-env"}, {}, {}, "", 0},
      // mgetty's GSM form as mgetty passes it (quotes blanked), as Debian's build passes a report
      // without a number (its type), and the values as login.config's \Y argument, which wins.
      {"caller_id_gsm",
       {"--caller-id-env", "--drop-country-code", "1"},
       {"CALLER_ID= +15551234567 ,145,,,,0"},
       {},
       "5551234567",
       100},
      {"caller_id_gsm_type_only", {"--caller-id-env"}, {"CALLER_ID=128"}, {}, "", 0},
      {"caller_id_argument", {"--caller-id=5551234567"}, {}, {}, "5551234567", 100},
      {"caller_id_argument_gsm", {"--caller-id= 5551234567 ,129"}, {}, {}, "5551234567", 100},
      {"caller_id_argument_empty", {"--caller-id="}, {}, {}, "", 0},
      {"caller_id_argument_none", {"--caller-id=none"}, {"CALLER_ID=5551234567"}, {}, "", 0},
      {"caller_id_argument_type_only", {"--caller-id=129"}, {}, {}, "", 0},
      {"modem_report",
       {"--modem-report", "report.txt"},
       {},
       {{"report.txt", report_1}},
       "5551234567",
       100},
      {"modem_report_withheld",
       {"--modem-report", "report.txt"},
       {},
       {{"report.txt", "RING\r\nNMBR = P\r\n"}},
       "",
       0},
      {"modem_report_unavailable",
       {"--modem-report", "report.txt"},
       {},
       {{"report.txt", "RING\r\nNMBR = O\r\n"}},
       "",
       0},
      {"modem_report_without_number",
       {"--modem-report", "report.txt"},
       {},
       {{"report.txt", "RING\r\nRING\r\n"}},
       "",
       0},
      {"modem_report_no_blanks",
       {"--modem-report", "report.txt"},
       {},
       {{"report.txt", "DATE=1224\r\nNMBR=5551234567\r\n"}},
       "5551234567",
       100},
      {"modem_report_ddn_nmbr",
       {"--modem-report", "report.txt"},
       {},
       {{"report.txt", "RING\r\nDDN_NMBR= 5551234567\r\n"}},
       "5551234567",
       100},
      {"modem_report_clip",
       {"--modem-report", "report.txt", "--drop-country-code", "1"},
       {},
       {{"report.txt", "RING\r\n+CLIP: \"+15551234567\",145,,,,0\r\n"}},
       "5551234567",
       100},
      {"synchronet_front_end",
       {"--synchronet-client", "client.txt", "--front-end", "127.0.0.1:2323"},
       {},
       {{"client.txt",
         "PROTOCOL=Telnet\nPEER=127.0.0.1\nPORT=2323\nTERMINAL=sexpots\nCID=5551234567\n"}},
       "5551234567",
       100},
      {"synchronet_telnet_caller_forging_the_front_end",
       {"--synchronet-client", "client.txt", "--front-end", "127.0.0.1:2323"},
       {},
       {{"client.txt",
         "PROTOCOL=Telnet\nPEER=198.51.100.4\nPORT=23\nTERMINAL=sexpots\nCID=5551234567\n"}},
       "",
       0},
      {"synchronet_without_front_ends",
       {"--synchronet-client", "client.txt"},
       {},
       {{"client.txt",
         "PROTOCOL=Telnet\nPEER=127.0.0.1\nPORT=2323\nTERMINAL=sexpots\nCID=5551234567\n"}},
       "",
       0},
      {"call_over", {"--no-number"}, {}, {}, "", 0},
  };
  for (const SourceCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    Board board;
    for (const auto& [name, bytes] : c.extra_files) board.files[name] = bytes;
    board.build(root.path());
    std::vector<std::string> arguments = {"callerline"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    std::vector<std::string> environment = c.environment;
    environment.push_back("TASK=1");
    const RunResult run = run_watched(sysop_program(), root.path(), environment, arguments);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(masked(read_file(root / kBatchName)),
              batch_file("REM CID {date} 60 {time} 1 " + c.number));
    EXPECT_EQ(run_watched(door_program(), root.path(), {"TASK=1"}).exit_code, c.door_exit_code);
  }
}

TEST(CallerLineCommand, ModemReportFromStandardInput) {
  TempDir root;
  Board board;
  board.files["report.txt"] = "NMBR = 5551234567\n";
  board.build(root.path());
  const RunResult run =
      run_watched("/bin/sh", root.path(), {"TASK=1"},
                  {"-c", "exec \"$0\" callerline --modem-report - <report.txt", sysop_program()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(masked(read_file(root / kBatchName)),
            batch_file("REM CID {date} 60 {time} 1 5551234567"));
}

// The standard board with its caller-ID directory and no batch file in it.
Board without_batch_file() {
  Board board;
  board.files.erase(kBatchName);
  board.directories.push_back("CALLERID");
  return board;
}

// The line that ends a call makes no batch file where there is none: a node's batch file is its
// caller-ID source's to make. A source makes one; --no-number leaves the node without, says so,
// and ends with exit code 0, the door reading no number either way.
TEST(CallerLineCommand, NoNumberMakesNoBatchFile) {
  struct Case {
    std::string name;
    std::vector<std::string> source;
    bool made;
  };
  const Case cases[] = {{"no_number", {"--no-number"}, false},
                        {"a_source", {"--number", "5551234567"}, true},
                        {"a_withheld_number", {"--number", "P"}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    Board board = without_batch_file();
    board.build(root.path());
    std::vector<std::string> arguments = {"callerline"};
    arguments.insert(arguments.end(), c.source.begin(), c.source.end());
    const RunResult run = run_watched(sysop_program(), root.path(), {"TASK=1"}, arguments);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(std::filesystem::exists(root / kBatchName), c.made);
    EXPECT_EQ(run.err.find("there is no node batch file, and none is made") != std::string::npos,
              !c.made)
        << run.err;
  }
}

// The task, the time limit and the node from the options, the line ends and the rest of the
// batch file kept, and a batch file made where there was none.
TEST(CallerLineCommand, FieldsAndTheRestOfTheBatchFile) {
  struct Case {
    std::string name;
    std::vector<std::string> arguments;
    std::string batch_name;
    std::string old_batch;  // empty: no batch file before
    std::string want;
  };
  const Case cases[] = {
      {"time_limit_and_node",
       {"--task", "1", "--time-limit", "90", "--node", "7"},
       kBatchName,
       batch_file(kCallerLine),
       batch_file("REM CID {date} 90 {time} 7 5551234567")},
      {"unix_lines_kept",
       {"--task", "1"},
       kBatchName,
       batch_file(kCallerLine, "\n"),
       batch_file("REM CID {date} 60 {time} 1 5551234567", "\n")},
      {"new_batch_file",
       {"--task", "1"},
       kBatchName,
       "",
       "REM CID {date} 60 {time} 1 5551234567\r\n"},
      {"task_twelve",
       {"--task", "12"},
       "CALLERID/DERIZ12.BAT",
       "",
       "REM CID {date} 60 {time} 12 5551234567\r\n"},
      {"lower_case_name_found",
       {"--task", "1"},
       "CALLERID/deriz1.bat",
       batch_file(kCallerLine),
       batch_file("REM CID {date} 60 {time} 1 5551234567")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    Board board = without_batch_file();
    if (!c.old_batch.empty()) board.files[c.batch_name] = c.old_batch;
    board.build(root.path());
    std::vector<std::string> arguments = {"callerline", "--number", "5551234567"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const RunResult run = run_watched(sysop_program(), root.path(), {}, arguments);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(masked(read_file(root / c.batch_name)), c.want);
    // Nothing else in the batch directory: no scratch file left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root / "CALLERID"),
                            std::filesystem::directory_iterator()),
              1);
  }
}

// --keep-minutes on the standard board (bonus 30, 20 minutes used on the node): where the door
// would cut a newly verified caller's line 19 below what it holds, field 4 alone becomes his
// minutes plus the used ones, and the door then leaves him his minutes, or gives him the bonus
// up to the limit; where it would not cut, or would verify nobody, the batch file stays as it is.
// A line whose field 4 cannot be given other digits without moving the number ends with exit
// code 3 and is not written.
TEST(CallerLineCommand, KeepMinutesRaisesTheTimeLimitAloneWhereTheDoorWouldCut) {
  struct Case {
    std::string name;
    Lines drop;
    Tree changed;
    std::optional<std::string> want_batch;  // none: as it was
    int exit_code;
    std::string door_minutes;  // line 19 after the door; empty: the drop file stays
  };
  const Lines left_119 = with(kDrop, {{19, "119"}});
  const Case cases[] = {
      {"cut_by_the_minutes_used",
       kDrop,
       {},
       batch_file("REM CID 12-22-2026 65 14:03 1 5551234567"),
       0,
       "45"},
      {"more_left_than_the_limit",
       left_119,
       {},
       batch_file("REM CID 12-22-2026 139 14:03 1 5551234567"),
       0,
       "119"},
      {"nothing_used_on_the_node",
       left_119,
       {{kNodeTimeName, node_time_record(5, 5)}},
       batch_file("REM CID 12-22-2026 119 14:03 1 5551234567"),
       0,
       "119"},
      {"time_limit_not_digits",
       kDrop,
       {{kBatchName, batch_file("REM CID 12-22-2026 X 14:03 1 5551234567")}},
       batch_file("REM CID 12-22-2026 65 14:03 1 5551234567"),
       0,
       "45"},
      {"number_kept_as_the_door_compares_it",
       with(left_119, {{13, "(555) 123-4567"}}),
       {{kBatchName, batch_file("REM CID 12-22-2026 60 14:03 1 (555) 1234567")}},
       batch_file("REM CID 12-22-2026 139 14:03 1 (555) 1234567"),
       0,
       "119"},
      {"lf_lines_kept",
       left_119,
       {{kBatchName, batch_file(kCallerLine, "\n")}},
       batch_file("REM CID 12-22-2026 139 14:03 1 5551234567", "\n"),
       0,
       "119"},
      {"bonus_under_the_limit", with(kDrop, {{19, "10"}}), {}, std::nullopt, 0, "40"},
      {"capped_at_what_he_has", with(kDrop, {{19, "40"}}), {}, std::nullopt, 0, "40"},
      // A bonus below 0 takes minutes by the sysop's own setting, cap or none.
      {"bonus_below_0",
       kDrop,
       {{kConfigName, text(with(kConfig, {{6, "-10"}}))}},
       std::nullopt,
       0,
       "35"},
      {"another_number",
       left_119,
       {{kBatchName, batch_file("REM CID 12-22-2026 60 14:03 1 5559990000")}},
       std::nullopt,
       0,
       ""},
      {"verified_before",
       left_119,
       {{kRegisterName, kRegister + kNumber + "\r\n"}},
       std::nullopt,
       0,
       ""},
      {"no_field_4_between_blanks",
       left_119,
       {{kBatchName, batch_file(kNumber)}},
       std::nullopt,
       3,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    Board board;
    board.files[kDropName] = text(c.drop);
    for (const auto& [name, bytes] : c.changed) board.files[name] = bytes;
    board.build(root.path());
    const std::string batch_before = read_file(root / kBatchName);
    const RunResult run = run_watched(sysop_program(), root.path(), {},
                                      {"callerline", "--task", "1", "--keep-minutes"});
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_EQ(read_file(root / kBatchName), c.want_batch.value_or(batch_before));
    EXPECT_EQ(run.err.find("raised from") != std::string::npos, c.want_batch.has_value())
        << run.err;
    if (c.exit_code != 0) {
      EXPECT_NE(run.err.find("no field 4 between blanks"), std::string::npos) << run.err;
      continue;
    }
    run_watched(door_program(), root.path(), {"TASK=1"});
    EXPECT_EQ(read_file(root / kDropName),
              c.door_minutes.empty() ? text(c.drop) : rewritten(c.door_minutes, c.drop));
  }
}

// --keep-minutes makes no batch file where the node has none: the door then verifies nobody.
TEST(CallerLineCommand, KeepMinutesMakesNoBatchFile) {
  TempDir root;
  Board board;
  board.files.erase(kBatchName);
  board.directories.push_back("CALLERID");
  board.files[kDropName] = text(with(kDrop, {{19, "119"}}));
  board.build(root.path());
  const RunResult run = run_watched(sysop_program(), root.path(), {},
                                    {"callerline", "--task", "1", "--keep-minutes"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_FALSE(std::filesystem::exists(root / kBatchName));
}

// Bad input: a clear message and exit code, and the batch file untouched.
TEST(CallerLineCommand, RefusesWithAReason) {
  struct Case {
    std::string name;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    Tree changed_files;
    int exit_code;
    std::string err_contains;
  };
  const Case cases[] = {
      {"task_not_digits", {"--number", "1"}, {"TASK=../x"}, {}, 2, "not a node number"},
      {"task_option_not_digits", {"--number", "1", "--task", "1 2"}, {}, {}, 2, "not a node"},
      {"no_source", {}, {"TASK=1"}, {}, 2, "Exactly 1 option"},
      {"two_sources", {"--number", "1", "--caller-id-env"}, {"TASK=1"}, {}, 2, "Exactly 1"},
      {"time_limit_not_digits",
       {"--number", "1", "--time-limit", "6 0"},
       {"TASK=1"},
       {},
       2,
       "time limit"},
      {"no_config",
       {"--number", "1"},
       {"TASK=1"},
       {{kConfigName, ""}},
       3,
       "PLOVEN.CFG: the caller line was not written"},
      {"batch_directory_missing",
       {"--number", "1"},
       {"TASK=1"},
       {{kConfigName, text({"NOSUCH\\", "DATA\\"})}},
       3,
       "a directory on the way does not exist"},
      {"front_end_not_address_and_port",
       {"--synchronet-client", "client.txt", "--front-end", "127.0.0.1"},
       {"TASK=1"},
       {},
       2,
       "give ADDRESS:PORT"},
      {"directory_missing", {"--number", "1", "-C", "nosuch"}, {"TASK=1"}, {}, 2, "nosuch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    Board board;
    for (const auto& [name, bytes] : c.changed_files) {
      if (bytes.empty()) {
        board.files.erase(name);
      } else {
        board.files[name] = bytes;
      }
    }
    board.build(root.path());
    const Tree before = tree_of(root.path());
    std::vector<std::string> arguments = {"callerline"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const RunResult run = run_watched(sysop_program(), root.path(), c.environment, arguments);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_NE(run.err.find(c.err_contains), std::string::npos) << run.err;
    EXPECT_EQ(tree_of(root.path()), before);
  }
}

// A source that cannot be read still gives the call a line of its own, with no number: the line
// of the call before, whose number a caller could type, verifies nobody. The reason goes to
// standard error and the exit code is 1.
TEST(CallerLineCommand, ASourceThatCannotBeReadGivesALineWithNoNumber) {
  struct Case {
    std::string name;
    std::vector<std::string> arguments;
    std::function<void(Board&)> change;
    std::string err_contains;
  };
  const std::string big(2 * 1024 * 1024, 'R');
  const Case cases[] = {
      {"report_missing", {"--modem-report", "nosuch.txt"}, {}, "cannot read the report"},
      {"report_is_a_device", {"--modem-report", "/dev/zero"}, {}, "cannot read the report"},
      {"report_is_a_fifo",
       {"--modem-report", "report.fifo"},
       [](Board& b) { b.fifos.push_back("report.fifo"); },
       "cannot read the report"},
      {"report_is_a_directory",
       {"--modem-report", "report"},
       [](Board& b) { b.directories.push_back("report"); },
       "cannot read the report"},
      {"report_too_big",
       {"--modem-report", "report.txt"},
       [&](Board& b) { b.files["report.txt"] = "NMBR = 5551234567\r\n" + big; },
       "larger than 1 MiB"},
      {"client_report_missing",
       {"--synchronet-client", "nosuch.txt", "--front-end", "127.0.0.1:2323"},
       {},
       "cannot read the report"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    Board board;
    if (c.change) c.change(board);
    board.build(root.path());
    // The call before left its number, the one the standard caller types.
    ASSERT_EQ(read_file(root / kBatchName), batch_file(kCallerLine));
    std::vector<std::string> arguments = {"callerline"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const RunResult run = run_watched(sysop_program(), root.path(), {"TASK=1"}, arguments);
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_NE(run.err.find(c.err_contains), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("the caller line has no number"), std::string::npos) << run.err;
    EXPECT_EQ(masked(read_file(root / kBatchName)), batch_file("REM CID {date} 60 {time} 1 "));
    EXPECT_EQ(run_watched(door_program(), root.path(), {"TASK=1"}).exit_code, 0);
  }
}

// A caller line that cannot be written (a full disk: the file size limit makes every write past
// it fail as a full disk does) ends with exit code 3, never 0 or 1, so that the wrapper runs no
// door; and the old line, which may hold an earlier call's number, keeps no digit: each is
// overwritten with a blank in place, which takes no new room, the rest of the file kept. Where
// even that cannot be written the message says that the old line is still there.
TEST(CallerLineCommand, ALineThatCannotBeWrittenEndsWithExitCode3AndLeavesNoNumber) {
  const auto blanked = [](std::string line) {
    for (char& c : line) c = c >= '0' && c <= '9' ? ' ' : c;
    return line;
  };
  // A node batch file longer than the limit of 1024 bytes, whose messages fit under it.
  Lines rest;
  for (int i = 0; i < 30; ++i)
    rest.push_back("REM the rest of the node's batch file, kept as it is");
  const auto batch = [&](const std::string& caller_line) {
    Lines lines = {caller_line};
    lines.insert(lines.end(), rest.begin(), rest.end());
    return text(lines);
  };
  // A caller line whose last digit lies past the limit.
  const std::string long_line = kCallerLine + std::string(1000, ' ') + "5";
  struct Case {
    std::string name;
    std::vector<std::string> source;
    std::optional<std::string> old_batch;   // nullopt: no batch file
    rlim_t limit;                           // the largest file the run may write
    std::optional<std::string> want_batch;  // nullopt: as it was
    std::string err_contains;               // empty: the message is cut off by the limit
  };
  const std::string blank_message =
      "; every digit of the old caller line is a blank now, so "
      "that the door reads no number from it\n";
  const Case cases[] = {
      {"new_number",
       {"--number", "8475550001"},
       batch(kCallerLine),
       1024,
       batch(blanked(kCallerLine)),
       blank_message},
      {"no_number_after_the_call",
       {"--no-number"},
       batch(kCallerLine),
       1024,
       batch(blanked(kCallerLine)),
       blank_message},
      // The caller line alone, as ploven and make-nodes.sh write it: the line is 40 bytes, the
      // new one 42.
      {"the_caller_line_alone",
       {"--number", "8475550001"},
       kCallerLine + "\r\n",
       41,
       blanked(kCallerLine) + "\r\n",
       ""},
      {"no_batch_file_before", {"--number", "8475550001"}, std::nullopt, 41, std::nullopt, ""},
      {"the_old_line_past_the_limit",
       {"--no-number"},
       batch(long_line),
       1024,
       std::nullopt,
       "; the old caller line, which may hold an earlier call's number, could not be blanked "
       "either: the disk is full\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    Board board;
    if (c.old_batch) {
      board.files[kBatchName] = *c.old_batch;
    } else {
      board.files.erase(kBatchName);
      board.directories.push_back("CALLERID");
    }
    board.build(root.path());
    const Tree before = tree_of(root.path());
    std::vector<std::string> arguments = {"callerline"};
    arguments.insert(arguments.end(), c.source.begin(), c.source.end());
    Launch write{sysop_program(), root.path(), {"TASK=1"}, arguments};
    write.file_size_limit = c.limit;
    const RunResult run = run_watched(write);
    EXPECT_EQ(run.exit_code, 3) << run.err;
    if (!c.err_contains.empty()) {
      EXPECT_TRUE(
          run.err.starts_with("ploven callerline: CALLERID\\DERIZ1.BAT: the caller line "
                              "was not written: the disk is full; "))
          << run.err;
      EXPECT_TRUE(run.err.ends_with(c.err_contains)) << run.err;
    }
    // The batch file as said, and no scratch file left beside it.
    const Tree after = tree_of(root.path());
    Tree want = before;
    if (c.want_batch) want[kBatchName] = *c.want_batch;
    if (c.name == "the_old_line_past_the_limit") want[kBatchName] = after.at(kBatchName);
    EXPECT_EQ(after, want);
    // The standard caller types the earlier call's number: the door does not verify him.
    if (c.want_batch) {
      EXPECT_EQ(run_watched(door_program(), root.path(), {"TASK=1"}).exit_code, 0);
    }
  }
}

// Run as root under umask 077 (as mgetty runs its login program), ploven writes a batch file
// that the board's user, who runs the door, can read: a new one takes the owner and group of
// its directory, an existing one keeps its own owner, group and mode.
TEST(CallerLineCommand, ABatchFileWrittenByRootIsTheBoardUsersToRead) {
  if (::geteuid() != 0) {
    if (std::getenv("CI") != nullptr && std::string_view(std::getenv("CI")) == "true")
      FAIL() << "needs root to write as root for another user";
    GTEST_SKIP() << "needs root";
  }
  constexpr uid_t board_user = 65534;  // nobody
  constexpr gid_t board_group = 65534;
  struct Case {
    std::string name;
    bool batch_exists;
    mode_t mode;  // of the directory, or of the existing batch file
    mode_t want_mode;
  };
  const Case cases[] = {
      {"new_file_in_a_private_directory", false, 0700, 0600},
      {"new_file_in_a_shared_directory", false, 02775, 0664},
      {"existing_file_keeps_its_mode", true, 0640, 0640},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    Board board;
    if (!c.batch_exists) board.files.erase(kBatchName);
    board.directories.push_back("CALLERID");
    board.build(root.path());
    ASSERT_EQ(::chmod(root.path().c_str(), 0755), 0);
    const std::filesystem::path dir = root / "CALLERID";
    ASSERT_EQ(::chown(dir.c_str(), board_user, board_group), 0);
    ASSERT_EQ(::chmod(dir.c_str(), c.batch_exists ? 0755 : c.mode), 0);
    if (c.batch_exists) {
      ASSERT_EQ(::chown((root / kBatchName).c_str(), board_user, board_group), 0);
      ASSERT_EQ(::chmod((root / kBatchName).c_str(), c.mode), 0);
    }
    const RunResult run = run_watched(
        "/bin/sh", root.path(), {"TASK=1"},
        {"-c", "umask 077; exec \"$0\" callerline --number 5551234567", sysop_program()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    struct stat status {};
    ASSERT_EQ(::stat((root / kBatchName).c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, board_user);
    EXPECT_EQ(status.st_gid, board_group);
    EXPECT_EQ(status.st_mode & 07777, c.want_mode) << std::oct << (status.st_mode & 07777);
    // The board's user reads it.
    const RunResult read_back = run_watched(
        "/usr/bin/setpriv", root.path(), {},
        {"--reuid=65534", "--regid=65534", "--clear-groups", "/bin/cat", root / kBatchName});
    EXPECT_EQ(read_back.exit_code, 0) << read_back.err;
    EXPECT_TRUE(read_back.out.starts_with("REM CID ")) << read_back.out;
    EXPECT_TRUE(read_back.out.find(" 1 5551234567\r\n") != std::string::npos) << read_back.out;
  }
}

// ploven dropfile reads a line as the door reads it, so that a wrapper passes on the door's
// level, minutes and name: CR ends a line (a lone LF is data), a file with no CR has LF lines,
// and a Ctrl-Z ends the file.
TEST(DropFileCommand, ALineByTheDoorsRules) {
  struct Case {
    std::string name, bytes;
    std::string line;
    int exit_code;
    std::string out;
  };
  const Case cases[] = {
      {"dos_lines", "A\r\nB\r\nC\r\n", "2", 0, "B\n"},
      {"lone_lf_is_data", "A\r\nB\nC\r\nD\r\n", "3", 0, "D\n"},
      {"unix_lines", "A\nB\nC\n", "3", 0, "C\n"},
      {"last_line_without_end", "A\r\nB", "2", 0, "B\n"},
      {"ctrl_z_ends_the_file",
       "A\r\n\x1a"
       "B\r\n",
       "2", 1, ""},
      {"past_the_end", "A\r\n", "2", 1, ""},
      {"empty_line", "A\r\n\r\nC\r\n", "2", 0, "\n"},
      // A line too long for a text is passed over as the door passes over it.
      {"after_a_line_too_long", "A\r\n" + std::string(1 << 20, 'N') + "\r\nC\r\nD\r\n", "4", 0,
       "D\n"},
      {"after_a_line_too_long_unix", "A\n" + std::string(1 << 20, 'N') + "\nC\n", "3", 0, "C\n"},
      {"the_line_too_long", "A\r\n" + std::string(16367, 'N') + "\r\nC\r\n", "2", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    write_file(root / "DOOR.SYS", c.bytes);
    const RunResult run = run_watched(sysop_program(), root.path(), {},
                                      {"dropfile", root / "DOOR.SYS", "--line", c.line});
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err.empty(), c.exit_code == 0) << run.err;
  }
  TempDir root;
  const RunResult missing = run_watched(sysop_program(), root.path(), {},
                                        {"dropfile", root / "NOSUCH.SYS", "--line", "1"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.err.find("cannot be read"), std::string::npos) << missing.err;
}

// A caller's name with control codes in it: ESC's sequences (erase the screen, set the window's
// title), BEL, backspace, tab, DEL and the 8-bit CSI.
const std::string kHostileName = "EVIL \x1b[2J\x1b]0;owned\x07\tNAME\x08\x7f\x9b";
const std::string kHostileNameShown = "EVIL\u00b7^[[2J^[]0;owned^G^INAME^H^?\\x9B";

// What a program writes to a terminal (a pseudo-terminal in raw mode, so that the line discipline
// adds nothing), until it ends; its exit code in `exit_code`.
std::string terminal_output(const std::vector<std::string>& arguments, int& exit_code) {
  std::vector<std::string> words = command_words(sysop_program(), arguments);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  termios raw{};
  ::cfmakeraw(&raw);
  int terminal = -1;
  const pid_t child = ::forkpty(&terminal, nullptr, &raw, nullptr);
  if (child < 0) {
    ADD_FAILURE() << "no pseudo-terminal";
    return "";
  }
  if (child == 0) {
    ::alarm(kWatchdogSeconds);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  std::string out;
  char block[4096];
  for (ssize_t n; (n = ::read(terminal, block, sizeof block)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;  // EIO: the program has ended and closed the terminal
    out.append(block, static_cast<std::size_t>(n));
  }
  ::close(terminal);
  int status = 0;
  ::waitpid(child, &status, 0);
  exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

// A drop-file line is the caller's text: to a terminal it is shown (control codes as ^ and a
// letter, blanks as a middle dot), so that nothing in it acts there; a program that reads it
// through a pipe or a file gets its bytes as they are, and --visible gives the shown form
// wherever the output goes (a wrapper's note).
TEST(DropFileCommand, ShowsTheCallersTextOnATerminalAndGivesItsBytesToAProgram) {
  TempDir root;
  const std::string drop = root / "DOOR.SYS";
  write_file(drop, text(with(kDrop, {{10, kHostileName}})));
  int exit_code = -1;
  EXPECT_EQ(terminal_output({"dropfile", drop, "--line", "10"}, exit_code),
            kHostileNameShown + "\n");
  EXPECT_EQ(exit_code, 0);
  EXPECT_EQ(terminal_output({"dropfile", drop, "--line", "10", "--visible"}, exit_code),
            kHostileNameShown + "\n");

  const RunResult piped =
      run_watched("/bin/sh", root.path(), {},
                  {"-c", "\"$0\" dropfile \"$1\" --line 10 | cat", sysop_program(), drop});
  EXPECT_EQ(piped.exit_code, 0) << piped.err;
  EXPECT_EQ(piped.out, kHostileName + "\n");
  const RunResult to_file =
      run_watched(sysop_program(), root.path(), {}, {"dropfile", drop, "--line", "10"});
  EXPECT_EQ(to_file.out, kHostileName + "\n");
  const RunResult shown = run_watched(
      "/bin/sh", root.path(), {},
      {"-c", "\"$0\" dropfile \"$1\" --line 10 --visible | cat", sysop_program(), drop});
  EXPECT_EQ(shown.out, kHostileNameShown + "\n");
}

// What a caller-ID source reported goes into callerline's messages shown, never as it was: a
// caller line that names no number says why, with the value's control codes visible.
TEST(CallerLineCommand, AReportedValueIsShownInTheMessage) {
  TempDir root;
  Board board;
  board.build(root.path());
  const RunResult run =
      run_watched(sysop_program(), root.path(), {"TASK=1", "CALLER_ID=555\x1b]0;owned\x07 1234"},
                  {"callerline", "--caller-id-env"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err,
            "ploven callerline: \"555^[]0;owned^G\u00b71234\" is not a telephone number: the "
            "caller line has no number\n");
}

// Each write of the caller line, held at the end of every one of its system calls: there a
// reader finds the old file or the new one, whole, never a file cut inside a line or without the
// rest of the batch; and the new one once the write is over.
TEST(CallerLineCommand, AReaderNeverSeesAHalfWrittenFile) {
  TempDir root;
  TempDir scratch;
  Board board;
  board.build(root.path());
  const std::string numbers[] = {"8475550001", "5551234567"};
  std::string old_batch = masked(read_file(root / kBatchName));
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string& number = numbers[round % 2];
    const std::string new_batch = batch_file("REM CID {date} 60 {time} 1 " + number);
    ASSERT_NE(old_batch, new_batch);
    Launch write{sysop_program(), root.path(),    {"TASK=1"}, {"callerline", "--number", number},
                 scratch / "out", scratch / "err"};
    CallStepper steps(write, CallStepper::any_call);
    if (!steps.refusal().empty()) PLOVEN_CANNOT_CHECK(steps.refusal());
    int stop = 0;
    std::optional<std::string> torn;
    while (steps.next()) {
      ++stop;
      const std::string seen = masked(read_file(root / kBatchName));
      if (seen != old_batch && seen != new_batch) {
        torn = "at the end of call " + std::to_string(stop) + ": " + ::testing::PrintToString(seen);
        break;
      }
    }
    steps.finish();
    EXPECT_FALSE(torn) << *torn;
    ASSERT_EQ(write.exit_code, 0) << read_file(write.err_path);
    EXPECT_EQ(masked(read_file(root / kBatchName)), new_batch);
    old_batch = new_batch;
  }
}

}  // namespace
}  // namespace ploven
