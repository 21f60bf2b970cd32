// ploven check, the setup doctor: each mistake it knows in a small board, and none in the
// standard board or the example board, which it leaves as they were.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "board_support.h"

namespace ploven {
namespace {

using namespace testing;

std::string sysop_program() { return program_under_test("PLOVEN_PLOVEN", PLOVEN_PATH); }

struct Mistake {
  std::string name;
  std::function<void(Board&)> board;  // what differs from the standard board
  std::string finding;                // a part of what check reports
  std::vector<std::string> directories = {};
};

void PrintTo(const Mistake& mistake, std::ostream* out) { *out << mistake.name; }

void set_config(Board& b, int line, std::string value) {
  b.files[kConfigName] = text(with(kConfig, {{line, std::move(value)}}));
}

const Mistake kMistakes[] = {
    {"batch_dir_without_separator", [](Board& b) { set_config(b, 1, "CALLERID"); },
     "line 1 \"CALLERID\" lacks its trailing separator"},
    {"node_dir_without_separator", [](Board& b) { set_config(b, 3, "NODE1"); },
     "line 3 \"NODE1\" lacks its trailing separator"},
    {"node_dir_with_trailing_blank", [](Board& b) { set_config(b, 3, "NODE1\\ "); },
     "has blanks at its ends"},
    {"node_time_directory_missing", [](Board& b) { b.files.erase(kNodeTimeName); },
     "NODE1\\NWORK: the directory of the node time record"},
    {"log_directory_missing", [](Board& b) { set_config(b, 4, "NOLOGS\\PLOVEN.LOG"); },
     "NOLOGS: the directory of the call log"},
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
};

class CheckFinds : public ::testing::TestWithParam<Mistake> {};

TEST_P(CheckFinds, TheMistakeWithItsFix) {
  const Mistake& mistake = GetParam();
  Board board;
  mistake.board(board);
  TempDir root;
  board.build(root.path());
  const Tree before = tree_of(root.path());

  std::vector<std::string> arguments = {"check"};
  arguments.insert(arguments.end(), mistake.directories.begin(), mistake.directories.end());
  const RunResult result = run_watched(sysop_program(), root.path(), {"TASK=1"}, arguments);

  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.out.find(mistake.finding), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("fix: "), std::string::npos) << result.out;
  EXPECT_EQ(tree_of(root.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Mistakes, CheckFinds, ::testing::ValuesIn(kMistakes),
                         [](const auto& info) { return info.param.name; });

TEST(CheckFindsNothing, InTheStandardAndTheExampleBoards) {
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
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(tree_of(root), before);
  }
}

}  // namespace
}  // namespace ploven
