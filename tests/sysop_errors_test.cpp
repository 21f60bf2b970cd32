// Each ploven subcommand's usage errors and failures on the standard board: exit code 2 for a
// usage error and 1 for a failure (3 for a caller line that callerline could not write), every
// message of its own on a line after "ploven <command>: " (the command line's own errors in its
// words), findings on standard output, and no file changed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board_support.h"

namespace ploven {
namespace {

using namespace testing;

std::string sysop_program() { return program_under_test("PLOVEN_PLOVEN", PLOVEN_PATH); }

// Rows fill the fields by position, so a row that sets a later field must spell out the ones
// before it: check_finding_is_no_error_message gives false for `command_line` only to reach `out`.
struct ErrorCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  std::string name;
  std::vector<std::string> arguments;
  int exit_code;
  // Unless `command_line` is set this must match byte for byte, line ends included; an empty one
  // requires that nothing was written there.
  std::string err;             // all of standard error
  bool command_line = false;   // an error the command line finds: `err` is its first line
  // Left empty, it requires that the run printed nothing at all on standard output.
  std::string out = "";        // the start of standard output (check's findings)
  bool batch_changes = false;  // callerline after a note: the caller line, no number in it
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ErrorCase; failures then show the case's name instead of raw bytes.
void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.name; }

// Must stay above `kCases`: both are set up at program start in the order they are defined, and
// the table's rows build their messages from this string.
const std::string kNoUser = "no-such-user-of-ploven";

const ErrorCase kCases[] = {
    {"no_command", {}, 2, "A subcommand is required\n", true},
    {"explain_unknown_option",
     {"explain", "--bogus"},
     2,
     "The following argument was not expected: --bogus\n",
     true},
    {"explain_no_such_user",
     {"explain", "--user", kNoUser},
     2,
     "ploven explain: --user " + kNoUser + ": no user " + kNoUser + " on this host\n"},
    {"explain_no_config_directory",
     {"explain", "--config", "NOWHERE"},
     1,
     "ploven explain: NOWHERE: No such file or directory\n"},
    {"check_unknown_option",
     {"check", "--bogus"},
     2,
     "The following argument was not expected: --bogus\n",
     true},
    {"check_no_such_user",
     {"check", "--user", kNoUser},
     2,
     "ploven check: --user " + kNoUser + ": no user " + kNoUser + " on this host\n"},
    {"check_finding_is_no_error_message", {"check", "NODE1"}, 1, "", false, "NODE1: "},
    {"list_unknown_option",
     {"list", "--bogus"},
     2,
     "The following argument was not expected: --bogus\n",
     true},
    {"list_no_config_directory",
     {"list", "--config", "NOWHERE"},
     1,
     "ploven list: NOWHERE: No such file or directory\n"},
    {"find_no_number", {"find"}, 2, "NUMBER is required\n", true},
    {"find_no_config_directory",
     {"find", "5559876543", "--config", "NOWHERE"},
     1,
     "ploven find: NOWHERE: No such file or directory\n"},
    {"remove_no_number", {"remove"}, 2, "NUMBER is required\n", true},
    {"remove_no_config_directory",
     {"remove", "5559876543", "--config", "NOWHERE"},
     1,
     "ploven remove: NOWHERE: No such file or directory\n"},
    {"callerline_no_source",
     {"callerline"},
     2,
     "Exactly 1 option from [--number,--caller-id-env,--caller-id,--modem-report,"
     "--synchronet-client,--no-number,--keep-minutes] is required\n",
     true},
    {"callerline_task_not_a_number",
     {"callerline", "--task", "x1", "--no-number"},
     2,
     "ploven callerline: the task \"x1\" is not a node number (digits only)\n"},
    {"callerline_front_end_without_port",
     {"callerline", "--synchronet-client", "REPORT", "--front-end", "10.0.0.1"},
     2,
     "ploven callerline: --front-end 10.0.0.1: give ADDRESS:PORT\n"},
    {"callerline_note_then_failure",
     {"callerline", "--modem-report", "MISSING", "-C", "NODE1"},
     3,
     "ploven callerline: MISSING: cannot read the report (missing, unreadable, or not a plain "
     "file): the caller line has no number\n"
     "ploven callerline: PLOVEN.CFG: the caller line was not written: the file does not exist\n"},
    {"callerline_note_and_its_line",
     {"callerline", "--modem-report", "MISSING"},
     1,
     "ploven callerline: MISSING: cannot read the report (missing, unreadable, or not a plain "
     "file): the caller line has no number\n",
     false,
     "",
     true},
    {"dropfile_line_out_of_range",
     {"dropfile", "NODE1/DOOR.SYS", "--line", "0"},
     2,
     "--line: Value 0 not in range 1 to 10000\n",
     true},
    {"dropfile_missing",
     {"dropfile", "NODE1/MISSING.SYS", "--line", "1"},
     1,
     "ploven dropfile: NODE1/MISSING.SYS cannot be read: file not found\n"},
    {"dropfile_no_such_line",
     {"dropfile", "NODE1/DOOR.SYS", "--line", "99"},
     1,
     "ploven dropfile: NODE1/DOOR.SYS has no line 99: input past end: the file has no more "
     "lines\n"},
};

class SysopError : public ::testing::TestWithParam<ErrorCase> {};

// Builds a fresh board for each case, runs the program once on it, then checks exit code, standard
// error, standard output and the files, in that order. All are EXPECT checks, so one mismatch does
// not hide the others.
TEST_P(SysopError, ExitCodeAndMessageUnderTheCommandsName) {
  const ErrorCase& c = GetParam();
  TempDir root;
  Board{}.build(root.path());
  // Taken after the board is built and before the program runs, so that any difference found later
  // comes from the run.
  const Tree before = tree_of(root.path());
  const RunResult run = run_watched(sysop_program(), root.path(), {"TASK=1"}, c.arguments);
  EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
  if (c.command_line) {
    // Only the start is compared, so more text may follow the error. The "\n" that ends `err`
    // still pins the whole first line, and output shorter than `err` fails the comparison rather
    // than throwing.
    EXPECT_EQ(run.err.substr(0, c.err.size()), c.err) << run.err;
  } else {
    EXPECT_EQ(run.err, c.err);
  }
  // A prefix check: the finding for NODE1 must start with "NODE1: ", and its wording after that is
  // free. With an empty `out` this holds for any output, which is why the next check is needed.
  EXPECT_EQ(run.out.substr(0, c.out.size()), c.out);
  EXPECT_EQ(run.out.empty(), c.out.empty()) << run.out;
  Tree after = tree_of(root.path());
  // This case writes the batch file even though it exits with 1. The file must not contain the
  // board's number; its old content is then put back in `after`, so the comparison below still
  // covers all the other files.
  if (c.batch_changes) {
    EXPECT_EQ(after[kBatchName].find(kNumber), std::string::npos) << after[kBatchName];
    after[kBatchName] = before.at(kBatchName);
  }
  // Compares paths and bytes, so a file that was added, removed or rewritten fails here.
  EXPECT_EQ(after, before);
}

// The lambda names each test after its row, as in
// Table/SysopError.ExitCodeAndMessageUnderTheCommandsName/find_no_number, so a single case can be
// picked with a filter.
INSTANTIATE_TEST_SUITE_P(Table, SysopError, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace ploven
