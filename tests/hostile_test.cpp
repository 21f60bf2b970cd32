// Hostile caller data in the drop file, the node batch file and PLOVEN.CFG: control bytes, NUL,
// Ctrl-Z, lone LF, 8-bit bytes and lines longer than a text. The door ends normally, the register
// line is the number the door compared (the next call finds it), and every call-log line keeps
// the call-log format.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "board_support.h"

namespace ploven {
namespace {

using namespace testing;

const std::string kTooLong(20000, 'L');  // longer than a text can be

// Every byte that a text line can hold besides CR, LF and Ctrl-Z, NUL included.
std::string control_bytes() {
  std::string bytes;
  for (int c = 0; c < 32; ++c)
    if (c != 10 && c != 13 && c != 26) bytes += static_cast<char>(c);
  return bytes + "\x7f\x80\xff";
}

// A newly verified caller whose number the door compared as `number`, logged with `log` (nullopt:
// no log line) and with the drop file rewritten to `drop`.
Changes verified(std::string number, std::optional<std::string> log, std::string drop) {
  Changes changes{{kRegisterName, kRegister + number + "\r\n"}, {kDropName, drop}};
  if (log) changes[kLogName] = kLog + *log;
  return changes;
}

// A newly verified caller whose drop file stays as it was: it could not be read whole.
Changes registered_only(std::string number, std::string log) {
  return {{kRegisterName, kRegister + number + "\r\n"}, {kLogName, kLog + log}};
}

// The standard caller, with the drop file's lines `lines` as given.
Changes verified_with(std::map<int, std::string> lines, std::string minutes = "40") {
  const Lines drop = with(kDrop, lines);
  return verified(kNumber, log_line(drop[12], drop[9], drop[10]), rewritten(minutes, drop));
}

struct HostileCase {
  std::string name;
  BoardEdit board;
  int exit_code;
  Changes changes;
};

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

std::vector<HostileCase> drop_file_cases() {
  const std::string nul_name("JANE\0CALLER", 11);
  const std::string nul_phone("555-123-4567\0", 13);
  const Lines fourteen = with(first(kDrop, 14), {{14, "SEC"}});
  Lines control_drop = kDrop;
  for (const int line : {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 14, 16, 17, 18, 20, 21})
    control_drop[line - 1] = control_bytes() + std::to_string(line);
  std::map<int, std::string> control_lines;
  for (int line = 1; line <= 21; ++line) control_lines[line] = control_drop[line - 1];
  return {
      {"name_with_control_bytes",
       drop_lines({{10,
                    "J\x01"
                    "A\x02N\x07"
                    "E\x08\x1b[2J\x7f\t"}}),
       100,
       verified_with({{10,
                       "J\x01"
                       "A\x02N\x07"
                       "E\x08\x1b[2J\x7f\t"}})},
      {"name_with_nul", drop_lines({{10, nul_name}}), 100, verified_with({{10, nul_name}})},
      {"name_with_lone_lf", drop_lines({{10, "JANE\nCALLER"}}), 100,
       verified_with({{10, "JANE\nCALLER"}})},
      {"name_with_8_bit_bytes", drop_lines({{10, "\x8e\x99\x9a \xe1\xff\x80"}}), 100,
       verified_with({{10, "\x8e\x99\x9a \xe1\xff\x80"}})},
      {"city_of_every_control_byte", drop_lines({{11, control_bytes()}}), 100,
       verified_with({{11, control_bytes()}})},
      {"every_other_line_of_control_bytes", drop_lines(control_lines), 100,
       verified_with(control_lines)},
      // The caller line ends in the same bytes: the register line holds them as compared.
      {"phone_with_nul",
       both(drop_lines({{13, nul_phone}}),
            caller_line("REM CID 12-22-2026 60 14:03 1 " + std::string("5551234567\0", 11))),
       100,
       verified(std::string("5551234567\0", 11),
                log_line(nul_phone, "JANE CALLER", "SPRINGFIELD, IL"),
                rewritten("40", with(kDrop, {{13, nul_phone}})))},
      {"phone_with_control_and_8_bit_bytes",
       both(drop_lines({{13, "\x01\xff-555-\x1b"}}),
            caller_line("REM CID 12-22-2026 60 14:03 1 \x01\xff"
                        "555\x1b")),
       100,
       verified("\x01\xff"
                "555\x1b",
                log_line("\x01\xff-555-\x1b", "JANE CALLER", "SPRINGFIELD, IL"),
                rewritten("40", with(kDrop, {{13, "\x01\xff-555-\x1b"}})))},
      {"phone_with_lone_lf",
       both(drop_lines({{13, "555-123\n-4567"}}),
            caller_line("REM CID 12-22-2026 60 14:03 1 555123\n4567")),
       100,
       verified("555123\n4567", log_line("555-123\n-4567", "JANE CALLER", "SPRINGFIELD, IL"),
                rewritten("40", with(kDrop, {{13, "555-123\n-4567"}})))},
      // Ctrl-Z ends the drop file: there is no data telephone number, so no match.
      {"ctrl_z_in_the_name",
       drop_lines({{10,
                    "JANE\x1a"
                    "CALLER"}}),
       0, kNothing},
      // A drop file that cannot be read whole is left as it is: no line of it is made up, and no
      // other caller's data (the register's last line, a line read before) goes into it.
      {"ctrl_z_in_line_14", drop_lines({{14, "SEC\x1aRET"}}), 100,
       registered_only(kNumber, kNewLogLine)},
      {"ctrl_z_after_the_phone", drop_lines({{13, "555-123-4567\x1a"}}), 100,
       registered_only(kNumber, kNewLogLine)},
      {"name_longer_than_a_text", drop_lines({{10, kTooLong}}), 100,
       registered_only(kNumber, log_line("555-123-4567", "", "SPRINGFIELD, IL"))},
      {"city_longer_than_a_text", drop_lines({{11, kTooLong}}), 100,
       registered_only(kNumber, log_line("555-123-4567", "JANE CALLER", ""))},
      {"line_1_of_a_megabyte", drop_lines({{1, std::string(1 << 20, 'L')}}), 100,
       registered_only(kNumber, kNewLogLine)},
      {"phone_longer_than_a_text", drop_lines({{13, kTooLong}}), 0, kNothing},
      {"line_20_longer_than_a_text", drop_lines({{20, kTooLong}}), 100,
       registered_only(kNumber, kNewLogLine)},
      {"line_20_longer_than_a_read_block", drop_lines({{20, std::string(100000, 'L')}}), 100,
       registered_only(kNumber, kNewLogLine)},
      // Every log line fits a text, so that a rebuild reads it and the lines after it: the city
      // and then the name are cut for it, the telephone field never.
      {"city_cut_so_the_log_line_fits", drop_lines({{11, std::string(16300, 'C')}}), 100,
       verified(kNumber, log_line("555-123-4567", "JANE CALLER", std::string(16278, 'C')),
                rewritten("40", with(kDrop, {{11, std::string(16300, 'C')}})))},
      {"city_of_a_whole_text_cut", drop_lines({{11, std::string(16366, 'C')}}), 100,
       verified(kNumber, log_line("555-123-4567", "JANE CALLER", std::string(16278, 'C')),
                rewritten("40", with(kDrop, {{11, std::string(16366, 'C')}})))},
      // A name over 35 characters is written whole, without fill.
      {"long_name_written_whole", drop_lines({{10, std::string(16000, 'N')}}), 100,
       verified(kNumber, log_line("555-123-4567", std::string(16000, 'N'), "SPRINGFIELD, IL"),
                rewritten("40", with(kDrop, {{10, std::string(16000, 'N')}})))},
      {"name_and_city_of_whole_texts_cut",
       drop_lines({{10, std::string(16366, 'N')}, {11, std::string(16366, 'C')}}), 100,
       verified(kNumber, log_line("555-123-4567", std::string(16313, 'N'), ""),
                rewritten("40", with(kDrop, {{10, std::string(16366, 'N')},
                                             {11, std::string(16366, 'C')}})))},
      // Dashes that leave no room for the rest of the line: the field goes without them, which
      // gives the same register line.
      {"phone_of_dashes_too_long_for_the_log_line",
       drop_lines({{13, std::string(16300, '-') + "5551234567"}}), 100,
       verified(kNumber, log_line("5551234567", "JANE CALLER", "SPRINGFIELD, IL"),
                rewritten("40", with(kDrop, {{13, std::string(16300, '-') + "5551234567"}})))},
  };
}

std::vector<HostileCase> batch_file_cases() {
  return {
      {"caller_line_with_nul_and_8_bit_bytes",
       both(drop_lines({{13, std::string("\xff\0-555", 6)}}),
            caller_line("REM CID 12-22-2026 60 14:03 1 " + std::string("\xff\0"
                                                                       "555",
                                                                       5))),
       100,
       verified(std::string("\xff\0"
                            "555",
                            5),
                log_line(std::string("\xff\0-555", 6), "JANE CALLER", "SPRINGFIELD, IL"),
                rewritten("40", with(kDrop, {{13, std::string("\xff\0-555", 6)}})))},
      {"caller_line_longer_than_a_text", caller_line("REM CID 12-22-2026 60 14:03 1 " + kTooLong),
       0, kNothing},
      {"caller_line_ctrl_z_after_the_number", caller_line(kCallerLine + "\x1a JUNK"), 100,
       verified_with({})},
      // A lone LF is data: it belongs to field 6, and field 7 is still the number.
      {"caller_line_lone_lf_in_a_field", caller_line("REM CID 12-22-2026 60 14:03 1\n 5551234567"),
       100, verified_with({})},
      // A time limit that spells no number is 0: the cap is 0 - 20.
      {"time_limit_of_control_bytes",
       caller_line("REM CID 12-22-2026 \x01\xff\x7f 14:03 1 5551234567"), 100,
       verified_with({}, "-20")},
  };
}

std::vector<HostileCase> config_cases() {
  const std::string nul_security("\0\x01\x1b\xff", 4);
  const auto drop_with = [](std::string security, std::string minutes) {
    return rewritten(minutes, kDrop).replace(text(first(kDrop, 14)).size(), 2, security);
  };
  const std::string node_dir =
      "N\x8e"
      "DE1";
  return {
      {"security_with_nul_and_control_bytes", config_lines({{5, nul_security}}), 100,
       verified(kNumber, kNewLogLine, drop_with(nul_security, "40"))},
      {"security_near_the_text_limit", config_lines({{5, std::string(16000, 'S')}}), 100,
       verified(kNumber, kNewLogLine, drop_with(std::string(16000, 'S'), "40"))},
      // Not read: the security level stays empty, and the bonus is line 6 as ever.
      {"security_longer_than_a_text", config_lines({{5, kTooLong}}), 100,
       verified(kNumber, kNewLogLine, drop_with("", "40"))},
      {"bonus_of_control_bytes", config_lines({{6, std::string("\0\x01\x7f", 3)}}), 100,
       verified_with({}, "45")},
      // The name ends at the NUL, as a DOS name does.
      {"log_path_with_nul", config_lines({{4, std::string("LOGS\\PLOVEN.LOG\0JUNK", 20)}}), 100,
       verified_with({})},
      // Ctrl-Z ends the file after line 4: no security level and no bonus.
      {"log_path_ending_in_ctrl_z", config_lines({{4, "LOGS\\PLOVEN.LOG\x1a"}}), 100,
       verified(kNumber, kNewLogLine, text(with(kDrop, {{15, ""}})))},
      // Line 1 is passed over: the batch file is looked for in the board's top.
      {"batch_dir_longer_than_a_text", config_lines({{1, kTooLong}}), 0, kNothing},
      {"node_dir_with_8_bit_bytes",
       [node_dir](Board& b) {
         b.files[node_dir + "/DOOR.SYS"] = b.files.extract(kDropName).mapped();
         b.files[node_dir + "/NWORK/DOORS.TMP"] = b.files.extract(kNodeTimeName).mapped();
         b.files[kConfigName] = text(with(kConfig, {{3, node_dir + "\\"}}));
       },
       100,
       {{kRegisterName, kRegister + kNumber + "\r\n"},
        {kLogName, kLog + kNewLogLine},
        {node_dir + "/DOOR.SYS", rewritten("40")}}},
  };
}

// What a caller-ID front end writes for a withheld or missing number holds no digit: a caller
// who types the same word is not verified.
std::vector<HostileCase> withheld_number_cases() {
  std::vector<HostileCase> cases;
  for (std::string word : {"PRIVATE", "P", "O", "none", "Out-of-area"}) {
    std::string name = "caller_id_" + word;
    std::replace(name.begin(), name.end(), '-', '_');
    cases.push_back(
        {name, both(caller_line("REM CID 12-22-2026 60 14:03 1 " + word), drop_lines({{13, word}})),
         0, kNothing});
  }
  return cases;
}

// Entries planted under the names of the rewrite's scratch files: nothing is ever written through
// them, and what they stand for stays as it was. A plain file that no run holds is a leftover and
// goes; a link is no run's file and stays.
std::vector<HostileCase> planted_scratch_cases() {
  const std::string scratch = "NODE1/PLOVCHK.TMP";
  const std::string new_register = kRegister + kNumber + "\r\n";
  return {
      {"symlink_to_the_register",
       [=](Board& b) { b.symlinks[scratch] = "../DATA/MWORK/PLOVEN.DAT"; }, 100,
       plus(verified_with({}), {{scratch, new_register}})},
      {"symlink_to_the_register_under_a_new_name",
       [=](Board& b) {
         for (const char* name : {"NODE1/PLOV000.TMP", "NODE1/plov7ff.tmp", "NODE1/PLOVFFF.TMP"})
           b.symlinks[name] = "../DATA/MWORK/PLOVEN.DAT";
       },
       100,
       plus(verified_with({}), {{"NODE1/PLOV000.TMP", new_register},
                                {"NODE1/plov7ff.tmp", new_register},
                                {"NODE1/PLOVFFF.TMP", new_register}})},
      {"hard_link_to_the_call_log", [=](Board& b) { b.hard_links[scratch] = kLogName; }, 100,
       plus(verified_with({}), {{scratch, std::nullopt}})},
      {"dangling_symlink", [=](Board& b) { b.symlinks[scratch] = "../DATA/PLANTED.DAT"; }, 100,
       verified_with({})},
  };
}

// A name that stands for a character device: reading it would never end. The null device may
// stand for the call log, where it throws the lines away.
std::vector<HostileCase> device_cases() {
  const auto zero_at = [](std::string name) {
    return [name](Board& b) {
      b.files.erase(name);
      b.symlinks[name] = "/dev/zero";
    };
  };
  return {
      {"config_is_dev_zero", zero_at(kConfigName), 0, kNothing},
      {"batch_file_is_dev_zero", zero_at(kBatchName), 0, kNothing},
      {"drop_file_is_dev_zero", zero_at(kDropName), 0, kNothing},
      {"node_time_record_is_dev_zero", zero_at(kNodeTimeName), 100, verified_with({}, "60")},
      {"register_is_dev_zero",
       zero_at(kRegisterName),
       100,
       {{kLogName, kLog + kNewLogLine}, {kDropName, rewritten("40")}}},
      {"log_is_dev_null",
       [](Board& b) {
         b.files.erase(kLogName);
         b.symlinks[kLogName] = "/dev/null";
       },
       100,
       {{kRegisterName, kRegister + kNumber + "\r\n"}, {kDropName, rewritten("40")}}},
  };
}

class HostileData : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileData, EndsNormallyAndKeepsTheFormats) {
  const HostileCase& c = GetParam();
  Board board;
  c.board(board);
  TempDir root;
  board.build(root.path());
  const Tree before = tree_of(root.path());

  const RunResult run = run_door(root.path());

  ASSERT_EQ(run.signal, 0) << "the door was ended by a signal (SIGALRM: it hung)";
  EXPECT_EQ(run.exit_code, c.exit_code);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  const Tree after = tree_of(root.path());
  expect_whole_lines(before, after);
  expect_tree(before, after, c.changes);

  // The next call of the same caller finds the line that the door registered, and a rebuild
  // reads every line of the call log and finds that line in the log line of the caller.
  const auto registered = after.find(kRegisterName);
  if (registered != after.end() && registered->second != before.at(kRegisterName)) {
    const RunResult again = run_door(root.path());
    ASSERT_EQ(again.signal, 0);
    EXPECT_EQ(again.exit_code, 90) << "the register line is not the number the door compared";
    expect_tree(after, tree_of(root.path()), {});
    if (after.contains(kLogName)) {
      const RunResult rebuild = run_watched(rebuild_program(), root / kRegisterDir, {});
      ASSERT_EQ(rebuild.signal, 0);
      EXPECT_EQ(rebuild.err, "VORNAQ VERSION 1.1 BY ORTELLAN\n") << "the rebuild stopped";
      expect_tree(after, tree_of(root.path()), {});
    }
  }
}

std::string case_name(const ::testing::TestParamInfo<HostileCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(DropFile, HostileData, ::testing::ValuesIn(drop_file_cases()), case_name);
INSTANTIATE_TEST_SUITE_P(BatchFile, HostileData, ::testing::ValuesIn(batch_file_cases()),
                         case_name);
INSTANTIATE_TEST_SUITE_P(Config, HostileData, ::testing::ValuesIn(config_cases()), case_name);
INSTANTIATE_TEST_SUITE_P(WithheldNumber, HostileData, ::testing::ValuesIn(withheld_number_cases()),
                         case_name);
INSTANTIATE_TEST_SUITE_P(PlantedScratch, HostileData, ::testing::ValuesIn(planted_scratch_cases()),
                         case_name);
INSTANTIATE_TEST_SUITE_P(Device, HostileData, ::testing::ValuesIn(device_cases()), case_name);

}  // namespace
}  // namespace ploven
