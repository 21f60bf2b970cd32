// The board that the end-to-end tests run the programs on: its files, the changes the cases make
// to it, and the register and call-log formats they check.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "program_launch.h"
#include "test_support.h"

namespace ploven::testing {

using Lines = std::vector<std::string>;
using Tree = std::map<std::string, std::string>;

inline constexpr std::string_view kCrLf = "\r\n";

// Sanitized programs start and run several times slower; the repeated tests do fewer rounds.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

inline std::string text(const Lines& lines, std::string_view end = kCrLf) {
  std::string bytes;
  for (const std::string& line : lines) {
    bytes += line;
    bytes += end;
  }
  return bytes;
}

// `lines` with some of them, numbered from 1, replaced.
inline Lines with(Lines lines, const std::map<int, std::string>& replaced) {
  for (const auto& [number, line] : replaced) lines.at(number - 1) = line;
  return lines;
}

inline Lines first(const Lines& lines, std::size_t count) {
  return Lines(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(count));
}

// ---- The standard board -----------------------------------------------------------------------
//
// One node, task 1, run in the board's top directory. The caller-ID front end saw 5551234567 and
// a node time limit of 60; the drop file's data telephone number is 555-123-4567, line 19 gives
// 45 minutes, and the node time record says 100 - 80 = 20 minutes are used. Security level 50
// and a bonus of 30 minutes: a new caller gets 45 + 30 = 75 minutes, capped at 60 - 20 = 40.
// vornaq runs in the register's directory, with the call log on line 3 of its own PLOVEN.CFG.

inline const std::string kConfigName = "PLOVEN.CFG";
inline const std::string kBatchName = "CALLERID/DERIZ1.BAT";
inline const std::string kDropName = "NODE1/DOOR.SYS";
inline const std::string kTempName = "NODE1/PLOVCHK.TMP";
inline const std::string kNodeTimeName = "NODE1/NWORK/DOORS.TMP";
inline const std::string kRegisterDir = "DATA/MWORK";
inline const std::string kRegisterName = "DATA/MWORK/PLOVEN.DAT";
inline const std::string kRebuildConfigName = "DATA/MWORK/PLOVEN.CFG";
inline const std::string kLogName = "LOGS/PLOVEN.LOG";

inline const Lines kConfig = {"CALLERID\\", "DATA\\", "NODE1\\", "LOGS\\PLOVEN.LOG", "50", "30"};
inline const Lines kRebuildConfig = {"-", "-", "..\\..\\LOGS\\PLOVEN.LOG"};

inline const std::string kNumber = "5551234567";
inline const std::string kCallerLine = "REM CID 12-22-2026 60 14:03 1 5551234567";

// A node batch file: the caller line and the rest of the batch.
inline std::string batch_file(std::string_view caller_line, std::string_view end = kCrLf) {
  return text({std::string(caller_line), "@ECHO OFF", "plovchk"}, end);
}

inline const Lines kDrop = {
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

// The standard drop file rewritten: security 50 on line 15 and `minutes` on line 19.
inline std::string rewritten(std::string_view minutes, const Lines& drop = kDrop,
                             std::string_view end = kCrLf) {
  return text(with(drop, {{15, "50"}, {19, std::string(minutes)}}), end);
}

// A node time record of 42 bytes with `at_0` at offset 0 and `at_14` at offset 14.
inline std::string node_time_record(std::int16_t at_0, std::int16_t at_14) {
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

inline const std::string kRegister = "5559876543\r\n5550001111\r\n";

// Stands in an expected call-log line for its time and date, which come from the clock.
inline const std::string kClock = "{clock}";

// The call-log line of a newly verified caller: the telephone text as given, the name filled to
// 35 columns (a longer one whole), the tag, the clock (time, blank, date) and the city.
inline std::string log_line(std::string_view phone, std::string_view name, std::string_view city,
                            std::string_view clock = kClock) {
  const std::string fill(name.size() < 35 ? 35 - name.size() : 0, ' ');
  return std::string(phone) + " \001 " + std::string(name) + fill + " \001 PLOVEN     \001 " +
         std::string(clock) + " \001 " + std::string(city) + "\r\n";
}

inline const std::string kLog =
    "555-987-6543 \001 BOB BAUDRATE" + std::string(23, ' ') +
    " \001 PLOVEN     \001 21:17:42 11-30-2026 \001 SHELBYVILLE, IL\r\n";

inline const std::string kNewLogLine = log_line("555-123-4567", "JANE CALLER", "SPRINGFIELD, IL");

inline Tree standard_board() {
  return {{kConfigName, text(kConfig)},
          {kBatchName, batch_file(kCallerLine)},
          {kDropName, text(kDrop)},
          {kNodeTimeName, node_time_record(100, 80)},
          {kRegisterName, kRegister},
          {kRebuildConfigName, text(kRebuildConfig)},
          {kLogName, kLog}};
}

// Stands in a file of a board for the board's top directory as a host path.
inline const std::string kRoot = "{root}";

// A board tree: files by path relative to the board's top, and directories, FIFOs and links
// made besides them.
struct Board {
  Tree files = standard_board();
  std::vector<std::string> directories;
  std::vector<std::string> fifos;
  std::map<std::string, std::string> symlinks;    // name -> what it points to, as written
  std::map<std::string, std::string> hard_links;  // name -> the file of the tree it links to

  void build(const std::filesystem::path& root) const {
    for (auto [name, bytes] : files) {
      for (std::size_t at; (at = bytes.find(kRoot)) != std::string::npos;)
        bytes.replace(at, kRoot.size(), root.string());
      write_file(root / name, bytes);
    }
    for (const std::string& name : directories) std::filesystem::create_directories(root / name);
    for (const std::string& name : fifos) {
      std::filesystem::create_directories((root / name).parent_path());
      EXPECT_EQ(::mkfifo((root / name).c_str(), 0600), 0) << name;
    }
    for (const auto& [name, target] : symlinks) {
      std::filesystem::create_directories((root / name).parent_path());
      std::filesystem::remove(root / name);
      std::filesystem::create_symlink(target, root / name);
    }
    for (const auto& [name, target] : hard_links) {
      std::filesystem::remove(root / name);
      std::filesystem::create_hard_link(root / target, root / name);
    }
  }
};

// ---- Changes to the standard board -----------------------------------------------------------

using BoardEdit = std::function<void(Board&)>;

// The file `name` with `bytes`, or missing (nullopt) in a directory that stays.
inline BoardEdit file(std::string name, std::optional<std::string> bytes) {
  return [name, bytes](Board& b) {
    if (bytes) {
      b.files[name] = *bytes;
    } else {
      b.files.erase(name);
      b.directories.push_back(std::filesystem::path(name).parent_path().string());
    }
  };
}

// The file `from` under the name `to`.
inline BoardEdit moved(std::string from, std::string to) {
  return [from, to](Board& b) { b.files[to] = b.files.extract(from).mapped(); };
}

// A directory taken away with every file in it.
inline BoardEdit without(std::string name) {
  return [name](Board& b) {
    std::erase_if(b.files, [&](const auto& entry) { return entry.first.starts_with(name + "/"); });
  };
}

// A directory in the place of the file `name`, with a file in it so that it shows in the tree.
inline BoardEdit directory_at(std::string name) {
  return [name](Board& b) {
    b.files.erase(name);
    b.files[name + "/KEEP"] = "KEEP\r\n";
  };
}

inline BoardEdit drop_lines(std::map<int, std::string> lines) {
  return [lines](Board& b) { b.files[kDropName] = text(with(kDrop, lines)); };
}
inline BoardEdit caller_line(std::string line) {
  return [line](Board& b) { b.files[kBatchName] = batch_file(line); };
}
inline BoardEdit config_lines(std::map<int, std::string> lines) {
  return [lines](Board& b) { b.files[kConfigName] = text(with(kConfig, lines)); };
}

inline BoardEdit both(BoardEdit a, BoardEdit b) {
  return [a, b](Board& board) {
    a(board);
    b(board);
  };
}

// ---- Boards of many nodes --------------------------------------------------------------------
//
// Nodes 1, 2, ... of one board, each in its directory NODEn with a PLOVEN.CFG of its own that
// names the board's top by its host path: the doors of all nodes share one register and one
// call log, and each runs in its node's directory.

inline std::string node_directory(int node) { return "NODE" + std::to_string(node); }

// The drop file's telephone text of a ten-digit number: 5551234567 gives 555-123-4567.
inline std::string phone_text(const std::string& number) {
  return number.substr(0, 3) + "-" + number.substr(3, 3) + "-" + number.substr(6);
}

// A number that no other round and node has: 555 and seven digits.
inline std::string number_of(int round, int node) {
  return "555" + std::to_string(1000000 + round * 100 + node);
}

inline std::string node_caller_name(int node) { return "CALLER " + std::to_string(node); }
inline std::string node_city(int node) { return "TOWN " + std::to_string(node); }

// The call-log line that the door on `node` writes for a newly verified `number`.
inline std::string node_log_line(int node, const std::string& number) {
  return log_line(phone_text(number), node_caller_name(node), node_city(node));
}

// Puts a caller with `number` on `node` of the board at `root`: the node's PLOVEN.CFG, drop
// file and node time record, and its batch file with the caller-ID line. The standard drop
// file with the node's caller name and city; its bytes are returned.
inline std::string put_caller_on_node(const std::filesystem::path& root, int node,
                                      const std::string& number) {
  const std::string board = root.string();
  const std::filesystem::path node_dir = root / node_directory(node);
  const std::string drop = text(
      with(kDrop, {{10, node_caller_name(node)}, {11, node_city(node)}, {13, phone_text(number)}}));
  write_file(node_dir / kConfigName, text({board + "/CALLERID/", board + "/DATA/", "",
                                           board + "/" + kLogName, "50", "30"}));
  write_file(node_dir / "DOOR.SYS", drop);
  write_file(node_dir / "NWORK/DOORS.TMP", node_time_record(100, 80));
  write_file(root / ("CALLERID/DERIZ" + std::to_string(node) + ".BAT"),
             batch_file("REM CID 12-22-2026 60 14:03 " + std::to_string(node) + " " + number));
  return drop;
}

// Whether a node directory's entry is a scratch file of the drop-file rewrite: PLOV, up to three
// more bytes and .TMP, in any letter case (PLOV1A7.TMP, or PLOVCHK.TMP of earlier versions).
inline bool is_scratch_name(std::string_view name) {
  std::string upper(name);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper.size() >= 8 && upper.size() <= 11 && upper.starts_with("PLOV") &&
         upper.ends_with(".TMP") && upper.find('.') == upper.size() - 4;
}

// The names of the scratch files in the node directory `node_dir`.
inline std::vector<std::string> scratch_files(const std::filesystem::path& node_dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(node_dir)) {
    const std::string name = entry.path().filename().string();
    if (is_scratch_name(name)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// ---- The formats ------------------------------------------------------------------------------

inline char byte_at(std::string_view bytes, std::size_t at) {
  return at < bytes.size() ? bytes[at] : 0;
}

inline bool two_digits(std::string_view bytes, std::size_t at, int low, int high) {
  const char tens = byte_at(bytes, at);
  const char ones = byte_at(bytes, at + 1);
  if (tens < '0' || tens > '9' || ones < '0' || ones > '9') return false;
  const int value = (tens - '0') * 10 + (ones - '0');
  return value >= low && value <= high;
}

// The length of the call-log clock at `at` (HH:MM:SS MM-DD-YYYY, or MM-DD-YY in the years 1990
// to 1999), or 0 when there is none of that shape.
inline std::size_t clock_length(std::string_view bytes, std::size_t at) {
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

// `actual` with each clock that stands where `expected` holds kClock replaced by kClock, so that
// the two compare equal when all else is equal and every clock has its shape.
inline std::string mask_clocks(std::string_view actual, std::string_view expected) {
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

// The lines of a register or call log as the programs read them, each without its CR LF, and
// whether the file ends with a whole line (CR LF, or nothing at all).
struct LineFile {
  std::vector<std::string> lines;
  bool whole = true;
};

inline LineFile line_file(std::string_view bytes) {
  LineFile file;
  for (std::size_t at; (at = bytes.find(kCrLf)) != std::string_view::npos;
       bytes.remove_prefix(at + kCrLf.size()))
    file.lines.emplace_back(bytes.substr(0, at));
  if (!bytes.empty()) {
    file.lines.emplace_back(bytes);
    file.whole = false;
  }
  return file;
}

// Whether `line` (without its CR LF) is a call-log line as the door writes it: telephone text,
// blank, code 1, blank, the name in at least 35 columns, blank, code 1, then the tag, the clock
// and the city; or, for a name the line has no room for, the tag, the clock and the city alone.
inline bool is_log_line(std::string_view line) {
  constexpr std::string_view tag = " PLOVEN     \001 ";
  std::size_t at = 0;
  if (!line.starts_with(tag)) {
    const std::size_t first_code = line.find(" \001 ");
    const std::size_t tag_at = line.find(" \001" + std::string(tag));
    if (first_code == std::string_view::npos || tag_at == std::string_view::npos ||
        tag_at < first_code + 3 + 35)
      return false;
    at = tag_at + 2;
  }
  at += tag.size();
  const std::size_t clock = clock_length(line, at);
  if (clock == 0) return false;
  return line.substr(at + clock, 3) == " \001 " && line.find('\r') == std::string_view::npos;
}

// The register line that vornaq takes from a call-log line: the telephone field (the text before
// the first blank, code 1, blank; the whole line when it has none) without its dashes and without
// blanks at either end.
inline std::string key_of(std::string_view line) {
  std::string key;
  for (const char c : line.substr(0, line.find(" \001 ")))
    if (c != '-') key += c;
  const std::size_t first = key.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return key.substr(first, key.find_last_not_of(' ') - first + 1);
}

// What vornaq writes on the console when it starts.
inline const std::string kVornaqBanner = "VORNAQ VERSION 1.1 BY ORTELLAN\n";

// The run-time error number of vornaq's stop as its console shows it after the banner line and
// one empty line; 0 for the banner alone, -1 for anything else. A stop names a positive location.
inline int error_shown(const std::string& console) {
  if (console == kVornaqBanner) return 0;
  const std::string lead = kVornaqBanner + "\nError ";
  const std::string site = " at pgm-ctr: ";
  const std::size_t site_at = console.find(site);
  if (!console.starts_with(lead) || site_at == std::string::npos) return -1;
  const std::string number = console.substr(lead.size(), site_at - lead.size());
  const std::string location = console.substr(site_at + site.size());
  const auto decimal = [](const std::string& digits) {
    return !digits.empty() && digits[0] != '0' &&
           digits.find_first_not_of("0123456789") == std::string::npos;
  };
  return decimal(number) && decimal(location) ? std::stoi(number) : -1;
}

// The files a run changed or made, with their bytes afterwards (kClock for the clock);
// nullopt: the file is gone.
using Changes = std::map<std::string, std::optional<std::string>>;

// `changes` with those of `more` added, which win where both name a file.
inline Changes plus(Changes changes, const Changes& more) {
  for (const auto& [name, bytes] : more) changes[name] = bytes;
  return changes;
}

// ---- The outcomes ---------------------------------------------------------------------------

inline const Changes kNothing = {};
inline const Changes kRegistered = {{kRegisterName, kRegister + kNumber + "\r\n"}};
inline const Changes kLogged = {{kLogName, kLog + kNewLogLine}};

// A newly verified standard caller whose line 19 becomes `minutes`.
inline Changes verified(std::string_view minutes) {
  return plus(plus(kRegistered, kLogged), {{kDropName, rewritten(minutes)}});
}

// Every file of `after` is the one of `before` unless `changes` tells other bytes for it.
inline void expect_tree(const Tree& before, const Tree& after, const Changes& changes) {
  Tree want = before;
  for (const auto& [name, bytes] : changes) {
    if (bytes.has_value()) {
      want[name] = *bytes;
    } else {
      want.erase(name);
    }
  }
  std::vector<std::string> names_after, names_wanted;
  for (const auto& entry : after) names_after.push_back(entry.first);
  for (const auto& entry : want) names_wanted.push_back(entry.first);
  EXPECT_EQ(names_after, names_wanted) << "the files of the tree";
  for (const auto& [name, bytes] : want) {
    const auto found = after.find(name);
    if (found == after.end()) continue;
    EXPECT_EQ(mask_clocks(found->second, bytes), bytes) << name;
  }
}

// `bytes` from `at - span` to `at + span`, escaped, for a message about the byte at `at`.
inline std::string bytes_around(std::string_view bytes, std::size_t at, std::size_t span = 60) {
  const std::size_t from = at > span ? at - span : 0;
  return "bytes " + std::to_string(from) + " to " +
         std::to_string(std::min(bytes.size(), at + span)) + " of " + std::to_string(bytes.size()) +
         ": " + ::testing::PrintToString(std::string(bytes.substr(from, at + span - from)));
}

// What is wrong with the register or call log `name` holding `bytes`: a line that `known`
// refuses (a line joined to another, a piece of one), or an end inside a line; nullopt when
// every line is whole and known.
inline std::optional<std::string> line_fault(std::string_view name, std::string_view bytes,
                                             const std::function<bool(std::string_view)>& known) {
  std::size_t at = 0;
  for (std::size_t number = 1; at < bytes.size(); ++number) {
    const std::size_t end = bytes.find(kCrLf, at);
    if (end == std::string_view::npos) {
      return std::string(name) + " ends inside line " + std::to_string(number) + ", " +
             bytes_around(bytes, bytes.size());
    }
    const std::string_view line = bytes.substr(at, end - at);
    if (!known(line)) {
      return std::string(name) + ": line " + std::to_string(number) + " at byte " +
             std::to_string(at) +
             " is none that a run writes: " + ::testing::PrintToString(std::string(line)) + "; " +
             bytes_around(bytes, at);
    }
    at = end + kCrLf.size();
  }
  return std::nullopt;
}

// A register or call log that a run changed ends with a whole line, and every call-log line it
// did not hold before is a whole line of the call-log format.
inline void expect_whole_lines(const Tree& before, const Tree& after,
                               const std::string& register_name = kRegisterName,
                               const std::string& log_name = kLogName) {
  const auto changed = [&](const std::string& name) -> const std::string* {
    const auto now = after.find(name);
    if (now == after.end()) return nullptr;
    const auto then = before.find(name);
    return then != before.end() && then->second == now->second ? nullptr : &now->second;
  };
  if (const std::string* bytes = changed(register_name)) {
    EXPECT_TRUE(line_file(*bytes).whole) << register_name << " ends inside a line";
  }
  if (const std::string* bytes = changed(log_name)) {
    const LineFile log = line_file(*bytes);
    EXPECT_TRUE(log.whole) << log_name << " ends inside a line";
    const auto old = before.find(log_name);
    const LineFile old_log = line_file(old == before.end() ? "" : old->second);
    for (const std::string& line : log.lines) {
      if (std::find(old_log.lines.begin(), old_log.lines.end(), line) != old_log.lines.end())
        continue;
      EXPECT_TRUE(is_log_line(line))
          << log_name << " holds a line of no call-log form: " << ::testing::PrintToString(line);
    }
  }
}

}  // namespace ploven::testing
