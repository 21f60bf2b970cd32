// End-to-end scenarios: the built door run in scratch board trees, every file compared after.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "board_support.h"

namespace ploven {
namespace {

using namespace testing;

// The standard board of board_support.h: the caller-ID front end saw 5551234567 and a node time
// limit of 60; the drop file's data telephone number is 555-123-4567 (the home number on line 12
// differs), line 19 gives 45 minutes, and the node time record says 100 - 80 = 20 minutes are
// used. A new caller gets 45 + 30 = 75 minutes, capped at 60 - 20 = 40. The node time record's
// bytes that the door does not read are 7, so reading the wrong offset shows.

constexpr std::string_view kLf = "\n";

std::string repeat(std::string_view line, int times, std::string_view end = kCrLf) {
  std::string bytes;
  for (int i = 0; i < times; ++i) {
    bytes += line;
    bytes += end;
  }
  return bytes;
}

// Numbers with LF line ends, `size` bytes in all (the last one cut to fit).
std::string lf_numbers(std::size_t size) {
  std::string bytes;
  for (long n = 0; bytes.size() + 11 <= size; ++n) bytes += std::to_string(5550000000 + n) + "\n";
  return bytes + std::string(size - bytes.size() - 1, '5') + "\n";
}

// Whole CR LF register lines, `size` bytes in all (the last one a fill).
std::string crlf_numbers(std::size_t size) {
  std::string bytes;
  while (bytes.size() + 12 + 14 <= size) bytes += "5559876543\r\n";
  return bytes + std::string(size - bytes.size() - 2, '5') + "\r\n";
}

// The name of a file is a link to `target`, a file that is not there.
BoardEdit dangling(std::string name, std::string target) {
  return [name, target](Board& b) {
    b.files.erase(name);
    b.symlinks[name] = target;
  };
}

// ---- The scenario tables --------------------------------------------------------------------

struct Scenario {
  std::string name;
  BoardEdit board;  // what differs from the standard board
  int exit_code;
  Changes changes;
  std::function<void(Launch&)> door = nullptr;  // what differs in the door's start
};

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

// The changes of a newly verified standard caller whose drop file becomes `drop`.
Changes verified_with_drop(std::string drop) { return plus(verified(""), {{kDropName, drop}}); }

// The changes of a newly verified caller with the standard name and city, whose drop file's
// line 13 was `phone`, registered as `number`.
Changes verified_as(std::string_view number, std::string_view phone, std::string_view minutes) {
  const std::string phone_line(phone);
  return {{kRegisterName, kRegister + std::string(number) + "\r\n"},
          {kLogName, kLog + log_line(phone, "JANE CALLER", "SPRINGFIELD, IL")},
          {kDropName, rewritten(minutes, with(kDrop, {{13, phone_line}}))}};
}

// A board whose caller line is `line` and whose drop file's line 13 is `phone`.
BoardEdit caller(std::string line, std::string phone) {
  return both(caller_line(std::move(line)), drop_lines({{13, std::move(phone)}}));
}

std::vector<Scenario> outcome_cases() {
  return {
      {"new_caller",
       nullptr,
       100,
       {{kRegisterName, "5559876543\r\n5550001111\r\n5551234567\r\n"},
        {kLogName, kLog + kNewLogLine},
        {kDropName,
         "COM1:\r\n38400\r\n8\r\n1\r\n38400\r\nY\r\nY\r\nY\r\nY\r\nJANE CALLER\r\n"
         "SPRINGFIELD, IL\r\n555-987-0000\r\n555-123-4567\r\nSECRET\r\n50\r\n12\r\n12-01-2026\r\n"
         "2700\r\n40\r\nGR\r\nY\r\n"}}},
      {"known_caller", file(kRegisterName, "5559876543\r\n5551234567\r\n5550001111\r\n"), 90,
       kNothing},
      {"mismatch", caller_line("REM CID 12-22-2026 60 14:03 1 5551234568"), 0, kNothing},
      {"mismatch_in_letter_case",
       caller("REM CID 12-22-2026 60 14:03 1 555123456a", "555-123-456A"), 0, kNothing},
      {"drop_number_with_trailing_blank", drop_lines({{13, "555-123-4567 "}}), 0, kNothing},
      {"both_numbers_with_trailing_blank", caller(kCallerLine + " ", "555-123-4567 "), 100,
       verified_as("5551234567 ", "555-123-4567 ", "40")},
      // Only the dash goes; the blank and the parentheses stay, and field 8 is part of the number.
      {"number_with_blank_and_parentheses",
       caller("REM CID 12-22-2026 60 14:03 1 (555) 1234567", "(555) 123-4567"), 100,
       verified_as("(555) 1234567", "(555) 123-4567", "40")},
      // No caller line and a telephone text of dashes only: the two empty numbers are equal, but
      // a caller number without a digit verifies no one.
      {"both_numbers_empty", both(file(kBatchName, std::nullopt), drop_lines({{13, "---"}})), 0,
       kNothing},
  };
}

std::vector<Scenario> config_cases() {
  // Without PLOVEN.CFG every name is relative to the current directory, the call log has no
  // name, line 15 becomes empty and there is no bonus: 45 minutes stay 45.
  const Changes no_config = {{"MWORK/PLOVEN.DAT", kRegister + "5551234567\r\n"},
                             {"DOOR.SYS", text(with(kDrop, {{15, ""}}))}};
  const auto bonus = [](std::string line_6) { return config_lines({{6, line_6}}); };
  return {
      {"config_missing",
       [](Board& b) {
         b.files.erase(kConfigName);
         moved(kBatchName, "DERIZ1.BAT")(b);
         moved(kDropName, "DOOR.SYS")(b);
         moved(kNodeTimeName, "NWORK/DOORS.TMP")(b);
         moved(kRegisterName, "MWORK/PLOVEN.DAT")(b);
       },
       100, no_config},
      {"config_of_four_lines", file(kConfigName, text(first(kConfig, 4))), 100,
       verified_with_drop(text(with(kDrop, {{15, ""}})))},
      {"config_of_five_lines", file(kConfigName, text(first(kConfig, 5))), 100, verified("45")},
      {"bonus_2_5_rounds_to_2", bonus("2.5"), 100, verified("47")},
      {"bonus_3_5_rounds_to_4", bonus("3.5"), 100, verified("49")},
      {"bonus_minus_7", bonus("-7"), 100, verified("38")},
      {"bonus_15_minutes", bonus("15 MINUTES"), 100, verified("60")},
      {"bonus_after_blanks", bonus("  12"), 100, verified("57")},
      // A tab inside the number is dropped: 1, tab, 2 reads as 12.
      {"bonus_with_tab_inside", bonus("1\t2"), 100, verified("57")},
      {"bonus_abc", bonus("abc"), 100, verified("45")},
      {"bonus_40000_out_of_range", bonus("40000"), 100, verified("45")},
      // An empty line 6 gives 0; the number on line 7 is not read.
      {"bonus_empty_line_then_number",
       file(kConfigName,
            text({"CALLERID\\", "DATA\\", "NODE1\\", "LOGS\\PLOVEN.LOG", "50", "", "20"})),
       100, verified("45")},
      {"security_kept_with_its_blanks", config_lines({{5, " 99 X "}}), 100,
       verified_with_drop(text(with(kDrop, {{15, " 99 X "}, {19, "40"}})))},
      {"batch_dir_without_backslash", config_lines({{1, "CALLERID"}}), 0, kNothing},
      // "NODE1\ " names neither the drop file nor the node time record's directory.
      {"node_dir_with_trailing_blank", config_lines({{3, "NODE1\\ "}}), 0, kNothing},
  };
}

std::vector<Scenario> caller_line_cases() {
  return {
      {"batch_file_missing", file(kBatchName, std::nullopt), 0, kNothing},
      {"batch_file_empty", file(kBatchName, ""), 0, kNothing},
      {"first_line_empty", file(kBatchName, "\r\n" + batch_file(kCallerLine)), 0, kNothing},
      {"five_blanks_with_date", caller_line("CID 12-22-2026 60 14:03 1 5551234567"), 0, kNothing},
      {"trailing_blank", caller_line(kCallerLine + " "), 0, kNothing},
      {"tabs_are_no_separators", caller_line("REM\tCID\t12-22-2026\t60\t14:03\t1\t5551234567"), 0,
       kNothing},
      // No blank: the whole line is the number and the time limit is empty (0).
      {"no_blank", caller_line("5551234567"), 100, verified("-20")},
      // Five blanks: the whole line is the number; field 4 is still the time limit.
      {"five_blanks_whole_line", caller("A B C 60 D 5551234567", "A B C 60 D 555-123-4567"), 100,
       verified_as("A B C 60 D 5551234567", "A B C 60 D 555-123-4567", "40")},
      // Two blanks after CID: field 3 is empty, the date is field 4 (12 minutes) and field 7
      // holds "1 5551234567".
      {"two_blanks_in_a_row", caller("REM CID  12-22-2026 60 14:03 1 5551234567", "1 555-123-4567"),
       100, verified_as("1 5551234567", "1 555-123-4567", "-8")},
      {"ends_with_sixth_blank", caller("REM CID 12-22-2026 60 14:03 1 ", ""), 0, kNothing},
  };
}

std::vector<Scenario> drop_file_cases() {
  const auto line_19 = [](std::string line) { return drop_lines({{19, line}}); };
  const Lines twelve = first(kDrop, 12);
  return {
      {"drop_file_missing", file(kDropName, std::nullopt), 0, kNothing},
      {"drop_file_missing_backup_not_read",
       both(file(kDropName, std::nullopt), file("NODE1/DOOR.BAK", text(kDrop))), 0, kNothing},
      {"drop_file_missing_numbers_empty",
       both(file(kDropName, std::nullopt), file(kBatchName, std::nullopt)), 0, kNothing},
      {"drop_file_of_12_lines", file(kDropName, text(first(kDrop, 12))), 0, kNothing},
      {"drop_file_of_12_lines_numbers_empty",
       both(file(kDropName, text(first(kDrop, 12))), file(kBatchName, std::nullopt)), 0, kNothing},
      // A drop file that ends before line 19 is registered and logged, but it is left as it is:
      // no line of it is made up.
      {"drop_file_of_16_lines",
       file(kDropName, text(first(kDrop, 16))),
       100,
       {{kRegisterName, kRegister + "5551234567\r\n"}, {kLogName, kLog + kNewLogLine}}},
      {"drop_file_of_18_lines",
       file(kDropName, text(first(kDrop, 18))),
       100,
       {{kRegisterName, kRegister + "5551234567\r\n"}, {kLogName, kLog + kNewLogLine}}},
      {"drop_file_of_19_lines", file(kDropName, text(first(kDrop, 19))), 100,
       verified_with_drop(text(with(first(kDrop, 19), {{15, "50"}, {19, "40"}})))},
      {"drop_file_without_lines", both(file(kDropName, "\032\r\n"), file(kBatchName, std::nullopt)),
       0, kNothing},
      {"line_19_word_after_number", line_19("45 MINUTES"), 100,
       verified_with_drop(text(with(first(kDrop, 18), {{15, "50"}})) +
                          "40\r\nMINUTES\r\nGR\r\nY\r\n")},
      {"line_19_blanks_and_tab_after_number", line_19("45 \t "), 100, verified("40")},
      {"line_19_without_number", line_19("NONE"), 100, verified("30")},
      {"line_19_empty", line_19(""), 100, verified("30")},
      {"line_longer_than_a_buffer_copied", drop_lines({{20, std::string(300, 'L')}}), 100,
       verified_with_drop(
           text(with(kDrop, {{15, "50"}, {19, "40"}, {20, std::string(300, 'L')}})))},
      {"line_with_lone_lf_copied", drop_lines({{20, "G\nR"}}), 100,
       verified_with_drop(text(with(kDrop, {{15, "50"}, {19, "40"}, {20, "G\nR"}})))},
      {"ctrl_z_and_text_after_it_not_copied",
       file(kDropName, text(first(kDrop, 20)) + "\032Y\r\nJUNK\r\n"), 100,
       verified_with_drop(text(with(first(kDrop, 20), {{15, "50"}, {19, "40"}})))},
      {"last_line_without_line_end", file(kDropName, text(first(kDrop, 20)) + "Y"), 100,
       verified("40")},
      // A name too long for a text is passed over: the caller is verified by line 13 and logged
      // without a name, but the drop file, whose line 10 cannot be copied, stays as it is.
      {"name_line_too_long_passed_over",
       drop_lines({{10, std::string(1 << 20, 'N')}}),
       100,
       {{kRegisterName, kRegister + "5551234567\r\n"},
        {kLogName, kLog + log_line("555-123-4567", "", "SPRINGFIELD, IL")}}},
      // A telephone line too long for a text gives no number: nobody is verified by it.
      {"phone_line_too_long", drop_lines({{13, std::string(1 << 20, '5')}}), 0, kNothing},
  };
}

std::vector<Scenario> rewrite_cases() {
  return {
      {"door_bak_left_over_untouched", file("NODE1/DOOR.BAK", "OLD BACKUP\r\n"), 100,
       verified("40")},
      {"temp_file_left_over_replaced", file("NODE1/PLOVCHK.TMP", "HALF WRITTEN"), 100,
       plus(verified("40"), {{"NODE1/PLOVCHK.TMP", std::nullopt}})},
      // A directory by a scratch file's name is no scratch file: it stays, and the rewrite takes
      // a name of its own.
      {"scratch_name_taken_by_a_directory", file("NODE1/PLOVCHK.TMP/KEEP", "KEEP\r\n"), 100,
       verified("40")},
      // The new drop file outgrows what the disk takes: the old one stays whole, the temporary
      // file goes.
      {"rewrite_runs_out_of_space",
       drop_lines({{20, std::string(2000, 'L')}}),
       100,
       {{kRegisterName, kRegister + "5551234567\r\n"}, {kLogName, kLog + kNewLogLine}},
       [](Launch& door) { door.file_size_limit = 1024; }},
      // Every name made from a node directory that holds a NUL is cut there, so the drop file and
      // the scratch file are one file: the rewrite neither cuts it nor copies it into itself
      // without end, and it stays as it was.
      {"scratch_name_cut_to_the_drop_file",
       config_lines({{3, std::string("NODE1\\DOOR.SYS\0", 15)}}),
       100,
       {{kRegisterName, kRegister + "5551234567\r\n"}, {kLogName, kLog + kNewLogLine}}},
  };
}

std::vector<Scenario> node_time_cases() {
  const auto record = [](std::string bytes) { return file(kNodeTimeName, bytes); };
  return {
      {"nwork_missing", without("NODE1/NWORK"), 100, verified("60")},
      {"doors_tmp_missing_created_empty", file(kNodeTimeName, std::nullopt), 100,
       plus(verified("60"), {{kNodeTimeName, ""}})},
      {"doors_tmp_link_to_a_missing_file_made", dangling(kNodeTimeName, "REAL.TMP"), 100,
       plus(verified("60"), {{kNodeTimeName, ""}, {"NODE1/NWORK/REAL.TMP", ""}})},
      {"doors_tmp_missing_created_on_mismatch",
       both(file(kNodeTimeName, std::nullopt),
            caller_line("REM CID 12-22-2026 60 14:03 1 5551234568")),
       0,
       {{kNodeTimeName, ""}}},
      // Ten bytes: offset 14 reads as 0, so 25 minutes are used.
      {"record_of_10_bytes", record(std::string("\x19\x00", 2) + std::string(8, '\x07')), 100,
       verified("35")},
      // Fifteen bytes: offset 14 is 10 from the file and a zero high byte; 30 - 10 = 20 used.
      {"record_of_15_bytes", record(std::string("\x1e\x00", 2) + std::string(12, '\x07') + "\x0a"),
       100, verified("40")},
      {"record_followed_by_more", record(node_time_record(100, 80) + node_time_record(0, 0)), 100,
       verified("40")},
      {"used_minutes_wrap", record(node_time_record(-32768, 1)), 100, verified("-32707")},
      {"used_minutes_negative", record(node_time_record(40, 100)), 100, verified("120")},
  };
}

std::vector<Scenario> register_cases() {
  const auto holding = [](std::string bytes) { return file(kRegisterName, bytes); };
  const auto registered = [](std::string bytes) {
    return plus(verified("40"), {{kRegisterName, bytes}});
  };
  return {
      {"register_empty", holding(""), 100, registered("5551234567\r\n")},
      {"register_holds_number_twice", holding("5551234567\r\n5559876543\r\n5551234567\r\n"), 90,
       kNothing},
      {"register_last_line_without_end_matches", holding("5559876543\r\n5551234567"), 90, kNothing},
      // The new number never joins a last line left without its line end: that one is ended.
      {"register_last_line_without_end_ended_first", holding("5559876543\r\n5550001111"), 100,
       registered("5559876543\r\n5550001111\r\n5551234567\r\n")},
      {"register_line_with_trailing_blank", holding("5551234567 \r\n"), 100,
       registered("5551234567 \r\n5551234567\r\n")},
      // The register is DOS text even when it holds no CR: LF is data, so nothing matches, and
      // the one line it holds gets its line end before the new one.
      {"register_with_lf_lines", holding("5559876543\n5551234567\n"), 100,
       registered("5559876543\n5551234567\n\r\n5551234567\r\n")},
      // A page of LF-ended numbers, as an editor on Linux saves it, is no killed append: it
      // is kept whole, and gets a line end before the new number.
      {"register_page_with_lf_lines_kept", holding(lf_numbers(4096)), 100,
       registered(lf_numbers(4096) + "\r\n5551234567\r\n")},
      // A page that ends in the start of a line after whole CR LF lines is what a killed append
      // leaves: the new number takes the cut line's place.
      {"register_cut_line_at_a_page_replaced", holding(crlf_numbers(4089) + "5550001"), 100,
       registered(crlf_numbers(4089) + "5551234567\r\n")},
      {"register_ending_in_ctrl_z", holding("5559876543\r\n\032"), 100,
       registered("5559876543\r\n5551234567\r\n")},
      // The number after the Ctrl-Z is not read; the append overwrites from the Ctrl-Z on and
      // leaves the byte that it does not reach.
      {"register_number_after_ctrl_z", holding("5559876543\r\n\0325551234567\r\n"), 100,
       registered("5559876543\r\n5551234567\r\n\n")},
      {"register_missing_created", file(kRegisterName, std::nullopt), 100,
       registered("5551234567\r\n")},
      // A link that leads to no file: the file it leads to is made, and the link stays.
      {"register_link_to_a_missing_file_made", dangling(kRegisterName, "REAL.DAT"), 100,
       plus(registered("5551234567\r\n"), {{kRegisterDir + "/REAL.DAT", "5551234567\r\n"}})},
      // Reading stops at the Ctrl-Z, but the append looks for one only in the last 256 bytes.
      {"register_ctrl_z_far_from_end",
       holding("5559876543\r\n\032" + repeat(std::string(30, 'X'), 10)), 100,
       registered("5559876543\r\n\032" + repeat(std::string(30, 'X'), 10) + "5551234567\r\n")},
      // The scan of a register that cannot be read ends; the append fails.
      {"register_is_a_directory",
       directory_at(kRegisterName),
       100,
       {{kLogName, kLog + kNewLogLine}, {kDropName, rewritten("40")}}},
      {"register_directory_missing",
       [](Board& b) {
         without("DATA/MWORK")(b);
         b.directories.push_back("DATA");
       },
       100,
       {{kLogName, kLog + kNewLogLine}, {kDropName, rewritten("40")}}},
  };
}

std::vector<Scenario> call_log_cases() {
  const std::string name_35 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ ABCDEFGH";
  const std::string name_36 = name_35 + "I";
  const auto name_city = [](std::string name, std::string city) {
    return drop_lines({{10, name}, {11, city}});
  };
  const auto logged = [](std::string name, std::string city, std::string log) {
    return plus(
        verified(""),
        {{kLogName, log}, {kDropName, rewritten("40", with(kDrop, {{10, name}, {11, city}}))}});
  };
  const Changes not_logged = {{kRegisterName, kRegister + "5551234567\r\n"},
                              {kDropName, rewritten("40")}};
  // Whole lines up to a page, but for the start of a line that a killed append left.
  const std::string cut_log_line = "555-000-1111 \001 BOB";
  const std::string log_page = kLog + crlf_numbers(4096 - kLog.size() - cut_log_line.size());
  return {
      {"name_of_35_characters", name_city(name_35, "SPRINGFIELD, IL"), 100,
       logged(name_35, "SPRINGFIELD, IL",
              kLog + "555-123-4567 \001 ABCDEFGHIJKLMNOPQRSTUVWXYZ ABCDEFGH \001 PLOVEN     \001 " +
                  kClock + " \001 SPRINGFIELD, IL\r\n")},
      // A longer name is written whole, without fill, so the telephone field stays in the line.
      {"name_of_36_characters", name_city(name_36, "SPRINGFIELD, IL"), 100,
       logged(name_36, "SPRINGFIELD, IL",
              kLog + "555-123-4567 \001 " + name_36 + " \001 PLOVEN     \001 " + kClock +
                  " \001 SPRINGFIELD, IL\r\n")},
      {"name_empty", name_city("", "SPRINGFIELD, IL"), 100,
       logged("", "SPRINGFIELD, IL",
              kLog + "555-123-4567 \001 " + std::string(35, ' ') + " \001 PLOVEN     \001 " +
                  kClock + " \001 SPRINGFIELD, IL\r\n")},
      {"city_empty", name_city("JANE CALLER", ""), 100,
       logged("JANE CALLER", "",
              kLog + "555-123-4567 \001 JANE CALLER" + std::string(24, ' ') +
                  " \001 PLOVEN     \001 " + kClock + " \001 \r\n")},
      {"log_missing_created", file(kLogName, std::nullopt), 100,
       plus(verified("40"), {{kLogName, kNewLogLine}})},
      // What a killed append left at a page's end goes before the new line is written.
      {"log_cut_line_at_a_page_replaced", file(kLogName, log_page + cut_log_line), 100,
       plus(verified("40"), {{kLogName, log_page + kNewLogLine}})},
      {"log_link_to_a_missing_file_made", dangling(kLogName, "REAL.LOG"), 100,
       plus(verified("40"), {{kLogName, kNewLogLine}, {"LOGS/REAL.LOG", kNewLogLine}})},
      {"log_ending_in_ctrl_z", file(kLogName, kLog + "\032"), 100, verified("40")},
      {"log_in_missing_directory", config_lines({{4, "NOLOGS\\PLOVEN.LOG"}}), 100, not_logged},
      {"log_path_empty", config_lines({{4, ""}}), 100, not_logged},
  };
}

std::vector<Scenario> allowance_cases() {
  const auto limit = [](std::string field_4) {
    return caller_line("REM CID 12-22-2026 " + field_4 + " 14:03 1 5551234567");
  };
  // Line 19 under a limit of 200 minutes, which no sum reaches.
  const auto uncapped_line_19 = [](std::string line) {
    return both(caller_line("REM CID 12-22-2026 200 14:03 1 5551234567"), drop_lines({{19, line}}));
  };
  return {
      {"capped", nullptr, 100, verified("40")},
      {"not_capped", config_lines({{6, "10"}}), 100, verified("55")},
      {"sum_equal_to_limit_stands", config_lines({{6, "15"}}), 100, verified("60")},
      {"fractional_limit", limit("60.5"), 100, verified("40.5")},
      {"limit_of_many_digits", limit("60.123456789"), 100, verified("40.123456789")},
      {"empty_limit", limit(""), 100, verified("-20")},
      {"non_numeric_limit", limit("NONE"), 100, verified("-20")},
      {"negative_result", file(kNodeTimeName, node_time_record(150, 50)), 100, verified("-40")},
      {"line_19_half_up_to_even", uncapped_line_19("45.5"), 100, verified("76")},
      {"line_19_half_down_to_even", uncapped_line_19("44.5"), 100, verified("74")},
      {"line_19_out_of_range", uncapped_line_19("40000"), 100, verified("30")},
      {"line_19_out_of_range_after_rounding", uncapped_line_19("32767.5"), 100, verified("30")},
      {"negative_sum", uncapped_line_19("-100"), 100, verified("-70")},
      {"sum_beyond_16_bits",
       both(both(caller_line("REM CID 12-22-2026 100000 14:03 1 5551234567"),
                 config_lines({{6, "32767"}})),
            drop_lines({{19, "32767"}})),
       100, verified("65534")},
  };
}

std::vector<Scenario> start_up_cases() {
  // The caller's line in `name` and a line with another number in each of `others`, and the door
  // started with `environment` and the argument words `arguments`: it finds the caller.
  const auto start_up = [](std::string case_name, std::string name, std::vector<std::string> others,
                           std::vector<std::string> environment,
                           std::vector<std::string> arguments) {
    const BoardEdit batches = [=](Board& b) {
      moved(kBatchName, "CALLERID/" + name)(b);
      for (const std::string& other : others)
        b.files["CALLERID/" + other] = batch_file("REM CID 12-22-2026 60 14:03 1 5550000000");
    };
    const auto started = [=](Launch& door) {
      door.environment = environment;
      door.arguments = arguments;
    };
    return Scenario{std::move(case_name), batches, 100, verified("40"), started};
  };
  return {
      start_up("tail_blank_s_empties_task", "DERIZ.BAT", {"DERIZ1.BAT"}, {"TASK=1"}, {" s"}),
      start_up("tail_capital_s_empties_task", "DERIZ.BAT", {"DERIZ1.BAT"}, {"TASK=1"}, {"S"}),
      start_up("tail_s_blank_keeps_task", "DERIZ1.BAT", {"DERIZ.BAT"}, {"TASK=1"}, {"S "}),
      start_up("tail_s_1_keeps_task", "DERIZ1.BAT", {"DERIZ.BAT"}, {"TASK=1"}, {"S", "1"}),
      start_up("tail_ss_keeps_task", "DERIZ1.BAT", {"DERIZ.BAT"}, {"TASK=1"}, {"SS"}),
      start_up("tail_slash_s_keeps_task", "DERIZ1.BAT", {"DERIZ.BAT"}, {"TASK=1"}, {"/S"}),
      start_up("no_task", "DERIZ.BAT", {"DERIZ1.BAT"}, {}, {}),
      start_up("task_12", "DERIZ12.BAT", {"DERIZ1.BAT", "DERIZ.BAT"}, {"TASK=12"}, {}),
  };
}

std::vector<Scenario> host_name_cases() {
  // Every file of the board under its name in lower case.
  const auto lower_case = [](Board& b) {
    Tree lowered;
    for (auto& [name, bytes] : b.files) {
      std::string lower = name;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      lowered[lower] = std::move(bytes);
    }
    b.files = std::move(lowered);
  };
  return {
      {"lower_case_host_files",
       lower_case,
       100,
       {{"data/mwork/ploven.dat", kRegister + "5551234567\r\n"},
        {"logs/ploven.log", kLog + kNewLogLine},
        {"node1/door.sys", rewritten("40")}}},
      // Files that the door makes get the spelling the door gives them.
      {"lower_case_directories_new_files",
       [lower_case](Board& b) {
         lower_case(b);
         for (const std::string name :
              {"node1/nwork/doors.tmp", "data/mwork/ploven.dat", "logs/ploven.log"})
           file(name, std::nullopt)(b);
       },
       100,
       {{"node1/nwork/DOORS.TMP", ""},
        {"data/mwork/PLOVEN.DAT", "5551234567\r\n"},
        {"logs/PLOVEN.LOG", kNewLogLine},
        {"node1/door.sys", rewritten("60")}}},
      {"exact_spelling_wins", file("DATA/MWORK/ploven.dat", "5551234567\r\n"), 100, verified("40")},
      {"exact_directory_spelling_wins",
       file("node1/DOOR.SYS", text(with(kDrop, {{13, "555-000-0000"}}))), 100, verified("40")},
      {"lower_case_configured_names",
       file(kConfigName, text({"callerid\\", "data\\", "node1\\", "logs\\ploven.log", "50", "30"})),
       100, verified("40")},
      {"host_paths_configured",
       file(kConfigName, text({kRoot + "/CALLERID/", kRoot + "/DATA/", kRoot + "/NODE1/",
                               kRoot + "/LOGS/PLOVEN.LOG", "50", "30"})),
       100, verified("40")},
  };
}

std::vector<Scenario> line_end_cases() {
  return {
      {"config_with_lf_lines", file(kConfigName, text(kConfig, kLf)), 100, verified("40")},
      {"batch_file_with_lf_lines", file(kBatchName, batch_file(kCallerLine, kLf)), 100,
       verified("40")},
      // One CR anywhere makes the file DOS text, in which LF is data.
      {"batch_file_with_one_cr", file(kBatchName, kCallerLine + "\n@ECHO OFF\nplovchk\r\n"), 0,
       kNothing},
      {"drop_file_with_lf_lines_kept", file(kDropName, text(kDrop, kLf)), 100,
       verified_with_drop(rewritten("40", kDrop, kLf))},
      {"drop_file_with_lf_lines_word_after_number",
       file(kDropName, text(with(kDrop, {{19, "45 MINUTES"}}), kLf)), 100,
       verified_with_drop(text(with(first(kDrop, 18), {{15, "50"}}), kLf) +
                          "40\nMINUTES\nGR\nY\n")},
      {"drop_file_with_lf_lines_last_without_end",
       file(kDropName, text(first(kDrop, 20), kLf) + "Y"), 100,
       verified_with_drop(rewritten("40", kDrop, kLf))},
      // The CR stands after the first 128 bytes.
      {"drop_file_with_one_cr_at_its_end",
       file(kDropName, text(kDrop, kLf) + std::string(40, 'P') + "\r\n"), 0, kNothing},
  };
}

class DoorScenario : public ::testing::TestWithParam<Scenario> {};

TEST_P(DoorScenario, ExitCodeAndEveryFile) {
  const Scenario& scenario = GetParam();
  Board board;
  if (scenario.board) scenario.board(board);
  TempDir root;
  board.build(root.path());
  const Tree before = tree_of(root.path());

  Launch door = door_launch(root.path());
  if (scenario.door) scenario.door(door);
  const RunResult result = run_watched(door);

  ASSERT_EQ(result.signal, 0) << "the door was ended by a signal (SIGALRM: it hung)";
  EXPECT_EQ(result.exit_code, scenario.exit_code);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  expect_tree(before, tree_of(root.path()), scenario.changes);
}

std::string scenario_name(const ::testing::TestParamInfo<Scenario>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Outcome, DoorScenario, ::testing::ValuesIn(outcome_cases()),
                         scenario_name);
INSTANTIATE_TEST_SUITE_P(Config, DoorScenario, ::testing::ValuesIn(config_cases()), scenario_name);
INSTANTIATE_TEST_SUITE_P(CallerLine, DoorScenario, ::testing::ValuesIn(caller_line_cases()),
                         scenario_name);
INSTANTIATE_TEST_SUITE_P(DropFile, DoorScenario, ::testing::ValuesIn(drop_file_cases()),
                         scenario_name);
INSTANTIATE_TEST_SUITE_P(Rewrite, DoorScenario, ::testing::ValuesIn(rewrite_cases()),
                         scenario_name);
INSTANTIATE_TEST_SUITE_P(NodeTime, DoorScenario, ::testing::ValuesIn(node_time_cases()),
                         scenario_name);
INSTANTIATE_TEST_SUITE_P(Register, DoorScenario, ::testing::ValuesIn(register_cases()),
                         scenario_name);
INSTANTIATE_TEST_SUITE_P(CallLog, DoorScenario, ::testing::ValuesIn(call_log_cases()),
                         scenario_name);
INSTANTIATE_TEST_SUITE_P(Allowance, DoorScenario, ::testing::ValuesIn(allowance_cases()),
                         scenario_name);
INSTANTIATE_TEST_SUITE_P(StartUp, DoorScenario, ::testing::ValuesIn(start_up_cases()),
                         scenario_name);
INSTANTIATE_TEST_SUITE_P(HostNames, DoorScenario, ::testing::ValuesIn(host_name_cases()),
                         scenario_name);
INSTANTIATE_TEST_SUITE_P(LineEnds, DoorScenario, ::testing::ValuesIn(line_end_cases()),
                         scenario_name);

}  // namespace
}  // namespace ploven
