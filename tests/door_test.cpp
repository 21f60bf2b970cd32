// End-to-end scenarios: the built door run in scratch board trees, every file compared after.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "test_support.h"

namespace ploven {
namespace {

using testing::read_file;
using testing::run_program;
using testing::TempDir;
using testing::tree_of;
using testing::write_file;

using Lines = std::vector<std::string>;
using Tree = std::map<std::string, std::string>;

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kLf = "\n";

// Stands in an expected call-log line for its time and date, which come from the clock.
const std::string kClock = "{clock}";
// Stands in a board's configuration for the board's absolute host path.
const std::string kRoot = "{root}";

std::string text(const Lines& lines, std::string_view end = kCrLf) {
  std::string bytes;
  for (const std::string& line : lines) {
    bytes += line;
    bytes += end;
  }
  return bytes;
}

// `lines` with some of them, numbered from 1, replaced.
Lines with(Lines lines, const std::map<int, std::string>& replaced) {
  for (const auto& [number, line] : replaced) lines.at(number - 1) = line;
  return lines;
}

Lines first(const Lines& lines, std::size_t count) {
  return Lines(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(count));
}

std::string repeat(std::string_view line, int times, std::string_view end = kCrLf) {
  std::string bytes;
  for (int i = 0; i < times; ++i) {
    bytes += line;
    bytes += end;
  }
  return bytes;
}

// ---- The standard board ---------------------------------------------------------------------
//
// One node, task 1. The caller-ID front end saw 5551234567 and a node time limit of 60; the
// drop file's data telephone number is 555-123-4567 (the home number on line 12 differs), line 19
// gives 45 minutes, and the node time record says 100 - 80 = 20 minutes are used. The
// configuration asks for security level 50 and a bonus of 30 minutes, so a new caller gets
// 45 + 30 = 75 minutes, capped at 60 - 20 = 40.

const std::string kConfigName = "PLOVEN.CFG";
const std::string kBatchName = "CALLERID/DERIZ1.BAT";
const std::string kDropName = "NODE1/DOOR.SYS";
const std::string kNodeTimeName = "NODE1/NWORK/DOORS.TMP";
const std::string kRegisterName = "DATA/MWORK/PLOVEN.DAT";
const std::string kLogName = "LOGS/PLOVEN.LOG";

const Lines kConfig = {"CALLERID\\", "DATA\\", "NODE1\\", "LOGS\\PLOVEN.LOG", "50", "30"};

const std::string kCallerLine = "REM CID 12-22-2026 60 14:03 1 5551234567";

// A node batch file: the caller line and the rest of the batch.
std::string batch_file(std::string_view caller_line, std::string_view end = kCrLf) {
  return text({std::string(caller_line), "@ECHO OFF", "plovchk"}, end);
}

const Lines kDrop = {
    "COM1:",            //  1
    "38400",            //  2
    "8",                //  3
    "1",                //  4
    "38400",            //  5
    "Y",                //  6
    "Y",                //  7
    "Y",                //  8
    "Y",                //  9
    "JANE CALLER",      // 10: the caller's name
    "SPRINGFIELD, IL",  // 11: calling from
    "555-987-0000",     // 12: home telephone
    "555-123-4567",     // 13: data telephone
    "SECRET",           // 14
    "10",               // 15: security level
    "12",               // 16
    "12-01-2026",       // 17
    "2700",             // 18: seconds remaining
    "45",               // 19: minutes remaining
    "GR",               // 20
    "Y",                // 21
};

// A node time record of 42 bytes with `at_0` at offset 0 and `at_14` at offset 14; the bytes
// the door does not read are 7, so reading the wrong offset shows.
std::string node_time_record(std::int16_t at_0, std::int16_t at_14) {
  std::string bytes(42, '\x07');
  const auto put = [&](std::size_t offset, std::int16_t value) {
    const auto bits = static_cast<std::uint16_t>(value);
    bytes[offset] = static_cast<char>(bits & 0xFF);
    bytes[offset + 1] = static_cast<char>(bits >> 8);
  };
  put(0, at_0);
  put(14, at_14);
  return bytes;
}

const std::string kRegister = "5559876543\r\n5550001111\r\n";

const std::string kLog = "555-987-6543 \001 BOB BAUDRATE" + std::string(23, ' ') +
                         " \001 PLOVEN     \001 21:17:42 11-30-2026 \001 SHELBYVILLE, IL\r\n";

// The call-log line of a newly verified caller with a name of at most 35 characters: the
// telephone text as given, the name filled to 35 columns, the tag, the clock and the city.
std::string log_line(std::string_view phone, std::string_view name, std::string_view city) {
  return std::string(phone) + " \001 " + std::string(name) + std::string(35 - name.size(), ' ') +
         " \001 PLOVEN     \001 " + kClock + " \001 " + std::string(city) + "\r\n";
}

// The standard caller's call-log line: the name takes 35 columns, so the tag stands at offset
// 52 and the clock at 66.
const std::string kNewLogLine = "555-123-4567 \001 JANE CALLER" + std::string(24, ' ') +
                                " \001 PLOVEN     \001 {clock} \001 SPRINGFIELD, IL\r\n";

// The standard drop file rewritten: security 50 on line 15 and `minutes` on line 19.
std::string rewritten(std::string_view minutes, const Lines& drop = kDrop,
                      std::string_view end = kCrLf) {
  return text(with(drop, {{15, "50"}, {19, std::string(minutes)}}), end);
}

// A board tree: each file's bytes (absent: the file is not there) and host name.
struct Board {
  std::optional<std::string> config = text(kConfig);
  std::optional<std::string> batch = batch_file(kCallerLine);
  std::optional<std::string> drop = text(kDrop);
  std::optional<std::string> node_time = node_time_record(100, 80);
  std::optional<std::string> register_file = kRegister;
  std::optional<std::string> log = kLog;

  std::string config_name = kConfigName;
  std::string batch_name = kBatchName;
  std::string drop_name = kDropName;
  std::string node_time_name = kNodeTimeName;
  std::string register_name = kRegisterName;
  std::string log_name = kLogName;

  Tree extra_files;                  // further files
  std::vector<std::string> removed;  // directories taken away after the tree is built

  std::vector<std::string> environment{"TASK=1"};
  std::vector<std::string> arguments;
  rlim_t file_size_limit = RLIM_INFINITY;  // how large a file the door may write

  // Makes the tree under `root`. The directories of all the board's files exist, also of the
  // files that are absent, unless `removed` takes them away.
  void build(const std::filesystem::path& root) const {
    std::string config_bytes = config.value_or("");
    for (std::size_t at; (at = config_bytes.find(kRoot)) != std::string::npos;)
      config_bytes.replace(at, kRoot.size(), root.string());
    const std::pair<const std::optional<std::string>*, std::string> files[] = {
        {&config, config_name},
        {&batch, batch_name},
        {&drop, drop_name},
        {&node_time, node_time_name},
        {&register_file, register_name},
        {&log, log_name}};
    for (const auto& [bytes, name] : files) {
      std::filesystem::create_directories((root / name).parent_path());
      if (bytes->has_value()) write_file(root / name, bytes == &config ? config_bytes : **bytes);
    }
    for (const auto& [name, bytes] : extra_files) write_file(root / name, bytes);
    for (const std::string& name : removed) std::filesystem::remove_all(root / name);
  }
};

// ---- Comparing a tree -----------------------------------------------------------------------

char byte_at(std::string_view bytes, std::size_t at) { return at < bytes.size() ? bytes[at] : 0; }

bool two_digits(std::string_view bytes, std::size_t at, int low, int high) {
  const char tens = byte_at(bytes, at);
  const char ones = byte_at(bytes, at + 1);
  if (tens < '0' || tens > '9' || ones < '0' || ones > '9') return false;
  const int value = (tens - '0') * 10 + (ones - '0');
  return value >= low && value <= high;
}

// The length of the call-log clock at `at` (time, blank, date: HH:MM:SS MM-DD-YYYY, or MM-DD-YY
// in the years 1990 to 1999), or 0 when there is none of that shape.
std::size_t clock_length(std::string_view bytes, std::size_t at) {
  const auto is = [&](std::size_t offset, char wanted) {
    return byte_at(bytes, at + offset) == wanted;
  };
  const bool time = two_digits(bytes, at, 0, 23) && is(2, ':') &&
                    two_digits(bytes, at + 3, 0, 59) && is(5, ':') &&
                    two_digits(bytes, at + 6, 0, 59);
  const bool month_day = is(8, ' ') && two_digits(bytes, at + 9, 1, 12) && is(11, '-') &&
                         two_digits(bytes, at + 12, 1, 31) && is(14, '-');
  if (!time || !month_day) return 0;
  if (two_digits(bytes, at + 15, 0, 99) && two_digits(bytes, at + 17, 0, 99)) return 19;
  if (two_digits(bytes, at + 15, 90, 99)) return 17;
  return 0;
}

// `actual` with each clock that stands where `expected` holds kClock replaced by kClock, so
// that the two compare equal when all else is equal and every clock has its shape.
std::string mask_clocks(std::string_view actual, std::string_view expected) {
  std::string masked;
  std::size_t from = 0;
  for (std::size_t done = 0, next; (next = expected.find(kClock, done)) != std::string::npos;
       done = next + kClock.size()) {
    const std::size_t before = next - done;
    if (from + before > actual.size()) break;
    masked += actual.substr(from, before);
    from += before;
    const std::size_t clock = clock_length(actual, from);
    if (clock == 0) break;
    masked += kClock;
    from += clock;
  }
  masked += actual.substr(from);
  return masked;
}

std::vector<std::string> names_of(const Tree& tree) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : tree) names.push_back(name);
  return names;
}

// The files a run changed or made, with their bytes afterwards; nullopt: the file is gone.
using Changes = std::map<std::string, std::optional<std::string>>;

// Every file of `after` is the one of `before` unless `changes` tells other bytes for it.
void expect_tree(const Tree& before, const Tree& after, const Changes& changes) {
  Tree want = before;
  for (const auto& [name, bytes] : changes) {
    if (bytes.has_value()) {
      want[name] = *bytes;
    } else {
      want.erase(name);
    }
  }
  EXPECT_EQ(names_of(after), names_of(want)) << "the files of the tree";
  for (const auto& [name, bytes] : want) {
    const auto found = after.find(name);
    if (found == after.end()) continue;
    EXPECT_EQ(mask_clocks(found->second, bytes), bytes) << name;
  }
}

// ---- Starting doors ------------------------------------------------------------------------

// The door the scenarios start: the one built with them, or the one PLOVEN_PLOVCHK names.
std::string plovchk_program() {
  return testing::program_under_test("PLOVEN_PLOVCHK", PLOVCHK_PATH);
}

// One start of the door, and how it ended.
struct DoorRun {
  std::filesystem::path directory;
  std::vector<std::string> environment;
  std::vector<std::string> arguments;
  std::string out_path, err_path;
  rlim_t file_size_limit = RLIM_INFINITY;  // how large a file the door may write
  int exit_code = -1;
};

// Starts every run, then lets them all go at once: each child waits at a pipe until the last
// one is forked.
void run_together(std::vector<DoorRun>& runs) {
  int gate[2];
  ASSERT_EQ(::pipe2(gate, O_CLOEXEC), 0);
  const std::string program = plovchk_program();
  std::vector<pid_t> children;
  for (DoorRun& run : runs) {
    // Everything the child needs is made before the fork.
    std::vector<std::string> words = testing::command_words(program, run.arguments);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : run.environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const rlimit file_size{run.file_size_limit, run.file_size_limit};
    const int out = ::open(run.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err = ::open(run.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t pid = ::fork();
    EXPECT_GE(pid, 0) << "fork";
    if (pid == 0) {
      ::close(gate[1]);
      char byte;
      while (::read(gate[0], &byte, 1) > 0) {
      }
      if (::chdir(run.directory.c_str()) != 0) ::_exit(127);
      // A write past the limit then fails with EFBIG, as on a full disk, instead of a signal.
      ::signal(SIGXFSZ, SIG_IGN);
      ::setrlimit(RLIMIT_FSIZE, &file_size);
      ::dup2(in, 0);
      ::dup2(out, 1);
      ::dup2(err, 2);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(out);
    ::close(err);
    ::close(in);
    children.push_back(pid);
  }
  ::close(gate[0]);
  ::close(gate[1]);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    int status = 0;
    if (children[i] < 0 || ::waitpid(children[i], &status, 0) != children[i]) continue;
    runs[i].exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
}

// ---- The scenario tables --------------------------------------------------------------------

struct Scenario {
  std::string name;
  std::function<void(Board&)> board;  // what differs from the standard board
  int exit_code;
  Changes changes;
};

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

// The changes of a newly verified standard caller whose line 19 becomes `minutes`.
Changes verified(std::string_view minutes) {
  return {{kRegisterName, kRegister + "5551234567\r\n"},
          {kLogName, kLog + kNewLogLine},
          {kDropName, rewritten(minutes)}};
}

Changes plus(Changes changes, const Changes& more) {
  for (const auto& [name, bytes] : more) changes[name] = bytes;
  return changes;
}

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

void set_caller_line(Board& board, std::string_view line) { board.batch = batch_file(line); }
void set_drop_lines(Board& board, const std::map<int, std::string>& lines) {
  board.drop = text(with(kDrop, lines));
}
void set_config_lines(Board& board, const std::map<int, std::string>& lines) {
  board.config = text(with(kConfig, lines));
}
// A board whose caller line is `line` and whose drop file's line 13 is `phone`.
std::function<void(Board&)> caller(std::string line, std::string phone) {
  return [line, phone](Board& b) {
    set_caller_line(b, line);
    set_drop_lines(b, {{13, phone}});
  };
}

const Changes kNothing = {};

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
      {"known_caller",
       [](Board& b) { b.register_file = "5559876543\r\n5551234567\r\n5550001111\r\n"; }, 90,
       kNothing},
      {"mismatch", [](Board& b) { set_caller_line(b, "REM CID 12-22-2026 60 14:03 1 5551234568"); },
       0, kNothing},
      {"mismatch_in_letter_case",
       [](Board& b) {
         set_caller_line(b, "REM CID 12-22-2026 60 14:03 1 555123456a");
         set_drop_lines(b, {{13, "555-123-456A"}});
       },
       0, kNothing},
      {"drop_number_with_trailing_blank",
       [](Board& b) {
         set_drop_lines(b, {{13, "555-123-4567 "}});
       },
       0, kNothing},
      {"both_numbers_with_trailing_blank", caller(kCallerLine + " ", "555-123-4567 "), 100,
       verified_as("5551234567 ", "555-123-4567 ", "40")},
      // Only the dash goes; the blank and the parentheses stay, and field 8 is part of the number.
      {"number_with_blank_and_parentheses",
       caller("REM CID 12-22-2026 60 14:03 1 (555) 1234567", "(555) 123-4567"), 100,
       verified_as("(555) 1234567", "(555) 123-4567", "40")},
      // No caller line and a telephone text of dashes only: the two empty numbers are equal, but
      // a caller number without a digit verifies no one.
      {"both_numbers_empty",
       [](Board& b) {
         b.batch.reset();
         set_drop_lines(b, {{13, "---"}});
       },
       0, kNothing},
  };
}

std::vector<Scenario> config_cases() {
  // Without PLOVEN.CFG every name is relative to the current directory, the call log has no
  // name, line 15 becomes empty and there is no bonus: 45 minutes stay 45.
  const Changes no_config = {{"MWORK/PLOVEN.DAT", kRegister + "5551234567\r\n"},
                             {"DOOR.SYS", text(with(kDrop, {{15, ""}}))}};
  const auto bonus = [](std::string line_6) {
    return [line_6](Board& b) { set_config_lines(b, {{6, line_6}}); };
  };
  return {
      {"config_missing",
       [](Board& b) {
         b.config.reset();
         b.batch_name = "DERIZ1.BAT";
         b.drop_name = "DOOR.SYS";
         b.node_time_name = "NWORK/DOORS.TMP";
         b.register_name = "MWORK/PLOVEN.DAT";
       },
       100, no_config},
      {"config_of_four_lines", [](Board& b) { b.config = text(first(kConfig, 4)); }, 100,
       verified_with_drop(text(with(kDrop, {{15, ""}})))},
      {"config_of_five_lines", [](Board& b) { b.config = text(first(kConfig, 5)); }, 100,
       verified("45")},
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
       [](Board& b) {
         b.config = text({"CALLERID\\", "DATA\\", "NODE1\\", "LOGS\\PLOVEN.LOG", "50", "", "20"});
       },
       100, verified("45")},
      {"security_kept_with_its_blanks",
       [](Board& b) {
         set_config_lines(b, {{5, " 99 X "}});
       },
       100, verified_with_drop(text(with(kDrop, {{15, " 99 X "}, {19, "40"}})))},
      {"batch_dir_without_backslash",
       [](Board& b) {
         set_config_lines(b, {{1, "CALLERID"}});
       },
       0, kNothing},
      // "NODE1\ " names neither the drop file nor the node time record's directory.
      {"node_dir_with_trailing_blank",
       [](Board& b) {
         set_config_lines(b, {{3, "NODE1\\ "}});
       },
       0, kNothing},
  };
}

std::vector<Scenario> caller_line_cases() {
  const auto line = [](std::string caller_line) {
    return [caller_line](Board& b) { set_caller_line(b, caller_line); };
  };
  return {
      {"batch_file_missing", [](Board& b) { b.batch.reset(); }, 0, kNothing},
      {"batch_file_empty", [](Board& b) { b.batch = ""; }, 0, kNothing},
      {"first_line_empty", [](Board& b) { b.batch = "\r\n" + batch_file(kCallerLine); }, 0,
       kNothing},
      {"five_blanks_with_date", line("CID 12-22-2026 60 14:03 1 5551234567"), 0, kNothing},
      {"trailing_blank", line(kCallerLine + " "), 0, kNothing},
      {"tabs_are_no_separators", line("REM\tCID\t12-22-2026\t60\t14:03\t1\t5551234567"), 0,
       kNothing},
      // No blank: the whole line is the number and the time limit is empty (0).
      {"no_blank", line("5551234567"), 100, verified("-20")},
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
  const auto line_19 = [](std::string line) {
    return [line](Board& b) { set_drop_lines(b, {{19, line}}); };
  };
  const Lines twelve = first(kDrop, 12);
  return {
      {"drop_file_missing", [](Board& b) { b.drop.reset(); }, 0, kNothing},
      {"drop_file_missing_backup_not_read",
       [](Board& b) {
         b.drop.reset();
         b.extra_files["NODE1/DOOR.BAK"] = text(kDrop);
       },
       0, kNothing},
      {"drop_file_missing_numbers_empty",
       [](Board& b) {
         b.drop.reset();
         b.batch.reset();
       },
       0, kNothing},
      {"drop_file_of_12_lines", [](Board& b) { b.drop = text(first(kDrop, 12)); }, 0, kNothing},
      {"drop_file_of_12_lines_numbers_empty",
       [](Board& b) {
         b.drop = text(first(kDrop, 12));
         b.batch.reset();
       },
       0, kNothing},
      // A drop file that ends before line 19 is registered and logged, but it is left as it is:
      // no line of it is made up.
      {"drop_file_of_16_lines",
       [](Board& b) { b.drop = text(first(kDrop, 16)); },
       100,
       {{kRegisterName, kRegister + "5551234567\r\n"}, {kLogName, kLog + kNewLogLine}}},
      {"drop_file_of_19_lines", [](Board& b) { b.drop = text(first(kDrop, 19)); }, 100,
       verified_with_drop(text(with(first(kDrop, 19), {{15, "50"}, {19, "40"}})))},
      {"drop_file_without_lines",
       [](Board& b) {
         b.drop = "\032\r\n";
         b.batch.reset();
       },
       0, kNothing},
      {"line_19_word_after_number", line_19("45 MINUTES"), 100,
       verified_with_drop(text(with(first(kDrop, 18), {{15, "50"}})) +
                          "40\r\nMINUTES\r\nGR\r\nY\r\n")},
      {"line_19_blanks_and_tab_after_number", line_19("45 \t "), 100, verified("40")},
      {"line_19_without_number", line_19("NONE"), 100, verified("30")},
      {"line_19_empty", line_19(""), 100, verified("30")},
      {"line_longer_than_a_buffer_copied",
       [](Board& b) {
         set_drop_lines(b, {{20, std::string(300, 'L')}});
       },
       100,
       verified_with_drop(
           text(with(kDrop, {{15, "50"}, {19, "40"}, {20, std::string(300, 'L')}})))},
      {"line_with_lone_lf_copied",
       [](Board& b) {
         set_drop_lines(b, {{20, "G\nR"}});
       },
       100, verified_with_drop(text(with(kDrop, {{15, "50"}, {19, "40"}, {20, "G\nR"}})))},
      {"ctrl_z_and_text_after_it_not_copied",
       [](Board& b) { b.drop = text(first(kDrop, 20)) + "\032Y\r\nJUNK\r\n"; }, 100,
       verified_with_drop(text(with(first(kDrop, 20), {{15, "50"}, {19, "40"}})))},
      {"last_line_without_line_end", [](Board& b) { b.drop = text(first(kDrop, 20)) + "Y"; }, 100,
       verified("40")},
  };
}

std::vector<Scenario> rewrite_cases() {
  return {
      {"door_bak_left_over_untouched",
       [](Board& b) { b.extra_files["NODE1/DOOR.BAK"] = "OLD BACKUP\r\n"; }, 100, verified("40")},
      {"temp_file_left_over_replaced",
       [](Board& b) { b.extra_files["NODE1/PLOVCHK.TMP"] = "HALF WRITTEN"; }, 100,
       plus(verified("40"), {{"NODE1/PLOVCHK.TMP", std::nullopt}})},
      // A directory by a scratch file's name is no scratch file: it stays, and the rewrite takes
      // a name of its own.
      {"scratch_name_taken_by_a_directory",
       [](Board& b) { b.extra_files["NODE1/PLOVCHK.TMP/KEEP"] = "KEEP\r\n"; }, 100, verified("40")},
      // The new drop file outgrows what the disk takes: the old one stays whole, the temporary
      // file goes.
      {"rewrite_runs_out_of_space",
       [](Board& b) {
         set_drop_lines(b, {{20, std::string(2000, 'L')}});
         b.file_size_limit = 1024;
       },
       100,
       {{kRegisterName, kRegister + "5551234567\r\n"}, {kLogName, kLog + kNewLogLine}}},
      // Every name made from a node directory that holds a NUL is cut there, so the drop file and
      // the scratch file are one file: the rewrite neither cuts it nor copies it into itself
      // without end, and it stays as it was.
      {"scratch_name_cut_to_the_drop_file",
       [](Board& b) {
         set_config_lines(b, {{3, std::string("NODE1\\DOOR.SYS\0", 15)}});
       },
       100,
       {{kRegisterName, kRegister + "5551234567\r\n"}, {kLogName, kLog + kNewLogLine}}},
  };
}

std::vector<Scenario> node_time_cases() {
  const auto record = [](std::string bytes) { return [bytes](Board& b) { b.node_time = bytes; }; };
  return {
      {"nwork_missing",
       [](Board& b) {
         b.node_time.reset();
         b.removed = {"NODE1/NWORK"};
       },
       100, verified("60")},
      {"doors_tmp_missing_created_empty", [](Board& b) { b.node_time.reset(); }, 100,
       plus(verified("60"), {{kNodeTimeName, ""}})},
      {"doors_tmp_missing_created_on_mismatch",
       [](Board& b) {
         b.node_time.reset();
         set_caller_line(b, "REM CID 12-22-2026 60 14:03 1 5551234568");
       },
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
  const auto holding = [](std::string bytes) {
    return [bytes](Board& b) { b.register_file = bytes; };
  };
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
      {"register_ending_in_ctrl_z", holding("5559876543\r\n\032"), 100,
       registered("5559876543\r\n5551234567\r\n")},
      // The number after the Ctrl-Z is not read; the append overwrites from the Ctrl-Z on and
      // leaves the byte that it does not reach.
      {"register_number_after_ctrl_z", holding("5559876543\r\n\0325551234567\r\n"), 100,
       registered("5559876543\r\n5551234567\r\n\n")},
      {"register_missing_created", [](Board& b) { b.register_file.reset(); }, 100,
       registered("5551234567\r\n")},
      // Reading stops at the Ctrl-Z, but the append looks for one only in the last 256 bytes.
      {"register_ctrl_z_far_from_end",
       holding("5559876543\r\n\032" + repeat(std::string(30, 'X'), 10)), 100,
       registered("5559876543\r\n\032" + repeat(std::string(30, 'X'), 10) + "5551234567\r\n")},
      // The scan of a register that cannot be read ends; the append fails.
      {"register_is_a_directory",
       [](Board& b) {
         b.register_file.reset();
         b.extra_files[kRegisterName + "/KEEP"] = "KEEP\r\n";
       },
       100,
       {{kLogName, kLog + kNewLogLine}, {kDropName, rewritten("40")}}},
      {"register_directory_missing",
       [](Board& b) {
         b.register_file.reset();
         b.removed = {"DATA/MWORK"};
       },
       100,
       {{kLogName, kLog + kNewLogLine}, {kDropName, rewritten("40")}}},
  };
}

std::vector<Scenario> call_log_cases() {
  const std::string name_35 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ ABCDEFGH";
  const std::string name_36 = name_35 + "I";
  const auto name_city = [](std::string name, std::string city) {
    return [name, city](Board& b) { set_drop_lines(b, {{10, name}, {11, city}}); };
  };
  const auto logged = [](std::string name, std::string city, std::string log) {
    return plus(
        verified(""),
        {{kLogName, log}, {kDropName, rewritten("40", with(kDrop, {{10, name}, {11, city}}))}});
  };
  const Changes not_logged = {{kRegisterName, kRegister + "5551234567\r\n"},
                              {kDropName, rewritten("40")}};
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
      {"log_missing_created", [](Board& b) { b.log.reset(); }, 100,
       plus(verified("40"), {{kLogName, kNewLogLine}})},
      {"log_ending_in_ctrl_z", [](Board& b) { b.log = kLog + "\032"; }, 100, verified("40")},
      {"log_in_missing_directory",
       [](Board& b) {
         set_config_lines(b, {{4, "NOLOGS\\PLOVEN.LOG"}});
       },
       100, not_logged},
      {"log_path_empty",
       [](Board& b) {
         set_config_lines(b, {{4, ""}});
       },
       100, not_logged},
  };
}

std::vector<Scenario> allowance_cases() {
  const auto limit = [](std::string field_4) {
    return [field_4](Board& b) {
      set_caller_line(b, "REM CID 12-22-2026 " + field_4 + " 14:03 1 5551234567");
    };
  };
  // Line 19 under a limit of 200 minutes, which no sum reaches.
  const auto uncapped_line_19 = [](std::string line) {
    return [line](Board& b) {
      set_caller_line(b, "REM CID 12-22-2026 200 14:03 1 5551234567");
      set_drop_lines(b, {{19, line}});
    };
  };
  return {
      {"capped", nullptr, 100, verified("40")},
      {"not_capped",
       [](Board& b) {
         set_config_lines(b, {{6, "10"}});
       },
       100, verified("55")},
      {"sum_equal_to_limit_stands",
       [](Board& b) {
         set_config_lines(b, {{6, "15"}});
       },
       100, verified("60")},
      {"fractional_limit", limit("60.5"), 100, verified("40.5")},
      {"limit_of_many_digits", limit("60.123456789"), 100, verified("40.123456789")},
      {"empty_limit", limit(""), 100, verified("-20")},
      {"non_numeric_limit", limit("NONE"), 100, verified("-20")},
      {"negative_result", [](Board& b) { b.node_time = node_time_record(150, 50); }, 100,
       verified("-40")},
      {"line_19_half_up_to_even", uncapped_line_19("45.5"), 100, verified("76")},
      {"line_19_half_down_to_even", uncapped_line_19("44.5"), 100, verified("74")},
      {"line_19_out_of_range", uncapped_line_19("40000"), 100, verified("30")},
      {"line_19_out_of_range_after_rounding", uncapped_line_19("32767.5"), 100, verified("30")},
      {"negative_sum", uncapped_line_19("-100"), 100, verified("-70")},
      {"sum_beyond_16_bits",
       [](Board& b) {
         set_caller_line(b, "REM CID 12-22-2026 100000 14:03 1 5551234567");
         set_config_lines(b, {{6, "32767"}});
         set_drop_lines(b, {{19, "32767"}});
       },
       100, verified("65534")},
  };
}

std::vector<Scenario> start_up_cases() {
  // The caller's line in `name` and a line with another number in each of `others`.
  const auto batches = [](std::string name, std::vector<std::string> others,
                          std::vector<std::string> environment,
                          std::vector<std::string> arguments) {
    return [=](Board& b) {
      b.batch_name = "CALLERID/" + name;
      for (const std::string& other : others)
        b.extra_files["CALLERID/" + other] = batch_file("REM CID 12-22-2026 60 14:03 1 5550000000");
      b.environment = environment;
      b.arguments = arguments;
    };
  };
  return {
      {"tail_blank_s_empties_task", batches("DERIZ.BAT", {"DERIZ1.BAT"}, {"TASK=1"}, {" s"}), 100,
       verified("40")},
      {"tail_capital_s_empties_task", batches("DERIZ.BAT", {"DERIZ1.BAT"}, {"TASK=1"}, {"S"}), 100,
       verified("40")},
      {"tail_s_blank_keeps_task", batches("DERIZ1.BAT", {"DERIZ.BAT"}, {"TASK=1"}, {"S "}), 100,
       verified("40")},
      {"tail_s_1_keeps_task", batches("DERIZ1.BAT", {"DERIZ.BAT"}, {"TASK=1"}, {"S", "1"}), 100,
       verified("40")},
      {"tail_ss_keeps_task", batches("DERIZ1.BAT", {"DERIZ.BAT"}, {"TASK=1"}, {"SS"}), 100,
       verified("40")},
      {"tail_slash_s_keeps_task", batches("DERIZ1.BAT", {"DERIZ.BAT"}, {"TASK=1"}, {"/S"}), 100,
       verified("40")},
      {"no_task", batches("DERIZ.BAT", {"DERIZ1.BAT"}, {}, {}), 100, verified("40")},
      {"task_12", batches("DERIZ12.BAT", {"DERIZ1.BAT", "DERIZ.BAT"}, {"TASK=12"}, {}), 100,
       verified("40")},
  };
}

std::vector<Scenario> host_name_cases() {
  const auto lower_case = [](Board& b) {
    b.config_name = "ploven.cfg";
    b.batch_name = "callerid/deriz1.bat";
    b.drop_name = "node1/door.sys";
    b.node_time_name = "node1/nwork/doors.tmp";
    b.register_name = "data/mwork/ploven.dat";
    b.log_name = "logs/ploven.log";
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
         b.node_time.reset();
         b.register_file.reset();
         b.log.reset();
       },
       100,
       {{"node1/nwork/DOORS.TMP", ""},
        {"data/mwork/PLOVEN.DAT", "5551234567\r\n"},
        {"logs/PLOVEN.LOG", kNewLogLine},
        {"node1/door.sys", rewritten("60")}}},
      {"exact_spelling_wins",
       [](Board& b) { b.extra_files["DATA/MWORK/ploven.dat"] = "5551234567\r\n"; }, 100,
       verified("40")},
      {"exact_directory_spelling_wins",
       [](Board& b) {
         b.extra_files["node1/DOOR.SYS"] = text(with(kDrop, {{13, "555-000-0000"}}));
       },
       100, verified("40")},
      {"lower_case_configured_names",
       [](Board& b) {
         b.config = text({"callerid\\", "data\\", "node1\\", "logs\\ploven.log", "50", "30"});
       },
       100, verified("40")},
      {"host_paths_configured",
       [](Board& b) {
         b.config = text({kRoot + "/CALLERID/", kRoot + "/DATA/", kRoot + "/NODE1/",
                          kRoot + "/LOGS/PLOVEN.LOG", "50", "30"});
       },
       100, verified("40")},
  };
}

std::vector<Scenario> line_end_cases() {
  return {
      {"config_with_lf_lines", [](Board& b) { b.config = text(kConfig, kLf); }, 100,
       verified("40")},
      {"batch_file_with_lf_lines", [](Board& b) { b.batch = batch_file(kCallerLine, kLf); }, 100,
       verified("40")},
      // One CR anywhere makes the file DOS text, in which LF is data.
      {"batch_file_with_one_cr",
       [](Board& b) { b.batch = kCallerLine + "\n@ECHO OFF\nplovchk\r\n"; }, 0, kNothing},
      {"drop_file_with_lf_lines_kept", [](Board& b) { b.drop = text(kDrop, kLf); }, 100,
       verified_with_drop(rewritten("40", kDrop, kLf))},
      {"drop_file_with_lf_lines_word_after_number",
       [](Board& b) {
         b.drop = text(with(kDrop, {{19, "45 MINUTES"}}), kLf);
       },
       100,
       verified_with_drop(text(with(first(kDrop, 18), {{15, "50"}}), kLf) +
                          "40\nMINUTES\nGR\nY\n")},
      {"drop_file_with_lf_lines_last_without_end",
       [](Board& b) { b.drop = text(first(kDrop, 20), kLf) + "Y"; }, 100,
       verified_with_drop(rewritten("40", kDrop, kLf))},
      // The CR stands after the first 128 bytes.
      {"drop_file_with_one_cr_at_its_end",
       [](Board& b) { b.drop = text(kDrop, kLf) + std::string(40, 'P') + "\r\n"; }, 0, kNothing},
  };
}

testing::ProgramResult run_door(const Board& board, const std::filesystem::path& root) {
  if (board.file_size_limit == RLIM_INFINITY)
    return run_program(plovchk_program(), board.arguments, root, board.environment);
  TempDir scratch;
  std::vector<DoorRun> runs{{root, board.environment, board.arguments, scratch / "out",
                             scratch / "err", board.file_size_limit}};
  run_together(runs);
  return {runs[0].exit_code, read_file(runs[0].out_path), read_file(runs[0].err_path)};
}

class DoorScenario : public ::testing::TestWithParam<Scenario> {};

TEST_P(DoorScenario, ExitCodeAndEveryFile) {
  const Scenario& scenario = GetParam();
  Board board;
  if (scenario.board) scenario.board(board);
  TempDir root;
  board.build(root.path());
  const Tree before = tree_of(root.path());

  const auto result = run_door(board, root.path());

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

// ---- Doors on several nodes at once ---------------------------------------------------------

std::string phone_text(const std::string& number) {
  return number.substr(0, 3) + "-" + number.substr(3, 3) + "-" + number.substr(6);
}

std::vector<std::string> split_lines(std::string_view bytes) {
  std::vector<std::string> lines;
  for (std::size_t at; (at = bytes.find(kCrLf)) != std::string_view::npos;
       bytes.remove_prefix(at + kCrLf.size()))
    lines.emplace_back(bytes.substr(0, at));
  if (!bytes.empty()) lines.emplace_back(bytes);
  return lines;
}

// Twelve nodes share one register and one call log. In every round each node gets a caller:
// one whose number no node has seen (exit 100), one registered in the first round (exit 90),
// or, in some rounds, all nodes the same new number (100 for every door whose scan comes before
// the first append, 90 for the others).
TEST(DoorsOnSeveralNodes, AppendsLoseNoLine) {
  constexpr int kNodes = 12;
  constexpr int kRounds = 6;
  TempDir root;
  TempDir scratch;
  const std::string board = root.path().string();
  write_file(root / kRegisterName, kRegister);
  write_file(root / kLogName, kLog);

  const auto number_of = [](int round, int node) {
    return "555" + std::to_string(1000000 + round * 100 + node);
  };
  std::vector<std::string> registered_numbers;  // of the runs that exited with 100
  std::vector<std::string> logged_lines;        // their call-log lines, clock masked
  for (int round = 0; round < kRounds; ++round) {
    enum class Kind { fresh, known, shared };
    std::vector<DoorRun> runs;
    std::vector<Kind> kinds;
    std::vector<std::string> numbers, drops;
    for (int node = 1; node <= kNodes; ++node) {
      const std::string dir = "NODE" + std::to_string(node);
      Kind kind = Kind::fresh;
      std::string number = number_of(round, node);
      if (round % 3 == 2) {
        kind = Kind::shared;
        number = number_of(round, 99);
      } else if (round > 0 && (node + round) % 3 == 0) {
        kind = Kind::known;
        number = number_of(0, node);
      }
      const std::string drop = text(with(kDrop, {{10, "CALLER " + std::to_string(node)},
                                                 {11, "TOWN " + std::to_string(node)},
                                                 {13, phone_text(number)}}));
      write_file(root / (dir + "/PLOVEN.CFG"), text({board + "/CALLERID/", board + "/DATA/", "",
                                                     board + "/LOGS/PLOVEN.LOG", "50", "30"}));
      write_file(root / (dir + "/DOOR.SYS"), drop);
      write_file(root / (dir + "/NWORK/DOORS.TMP"), node_time_record(100, 80));
      write_file(root / ("CALLERID/DERIZ" + std::to_string(node) + ".BAT"),
                 batch_file("REM CID 12-22-2026 60 14:03 " + std::to_string(node) + " " + number));
      const std::string run_name = std::to_string(round) + "-" + std::to_string(node);
      runs.push_back({root.path() / dir,
                      {"TASK=" + std::to_string(node)},
                      {},
                      scratch / (run_name + ".out"),
                      scratch / (run_name + ".err")});
      kinds.push_back(kind);
      numbers.push_back(number);
      drops.push_back(drop);
    }

    run_together(runs);

    int shared_registered = 0;
    for (int i = 0; i < kNodes; ++i) {
      SCOPED_TRACE("round " + std::to_string(round) + ", node " + std::to_string(i + 1));
      const DoorRun& run = runs[i];
      switch (kinds[i]) {
        case Kind::fresh:
          EXPECT_EQ(run.exit_code, 100);
          break;
        case Kind::known:
          EXPECT_EQ(run.exit_code, 90);
          break;
        case Kind::shared:
          EXPECT_TRUE(run.exit_code == 90 || run.exit_code == 100) << run.exit_code;
          break;
      }
      EXPECT_EQ(read_file(run.out_path), "");
      EXPECT_EQ(read_file(run.err_path), "");
      const std::string drop_now = read_file(run.directory / "DOOR.SYS");
      if (run.exit_code == 100) {
        if (kinds[i] == Kind::shared) ++shared_registered;
        registered_numbers.push_back(numbers[i]);
        logged_lines.push_back(log_line(phone_text(numbers[i]), "CALLER " + std::to_string(i + 1),
                                        "TOWN " + std::to_string(i + 1)));
        EXPECT_EQ(drop_now, text(with(split_lines(drops[i]), {{15, "50"}, {19, "40"}})));
      } else {
        EXPECT_EQ(drop_now, drops[i]);
      }
    }
    if (round % 3 == 2) {
      EXPECT_GE(shared_registered, 1) << "round " << round;
    }
  }

  // Every run that exited with 100 added one whole register line and one whole call-log line.
  const std::string register_now = read_file(root / kRegisterName);
  const std::string log_now = read_file(root / kLogName);
  ASSERT_EQ(register_now.substr(0, kRegister.size()), kRegister);
  ASSERT_EQ(log_now.substr(0, kLog.size()), kLog);
  EXPECT_EQ(register_now.substr(register_now.size() - 2), "\r\n");
  EXPECT_EQ(log_now.substr(log_now.size() - 2), "\r\n");
  std::vector<std::string> register_lines = split_lines(register_now.substr(kRegister.size()));
  std::vector<std::string> log_lines;
  const std::string layout = log_line("555-000-0000", "", "");
  for (const std::string& line : split_lines(log_now.substr(kLog.size())))
    log_lines.push_back(mask_clocks(line + "\r\n", layout));
  std::sort(register_lines.begin(), register_lines.end());
  std::sort(registered_numbers.begin(), registered_numbers.end());
  std::sort(log_lines.begin(), log_lines.end());
  std::sort(logged_lines.begin(), logged_lines.end());
  EXPECT_EQ(register_lines, registered_numbers);
  EXPECT_EQ(log_lines, logged_lines);
}

}  // namespace
}  // namespace ploven
