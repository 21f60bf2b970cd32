// The rebuild tool vornaq end to end: the built program in a scratch directory, its console,
// exit code and the register's bytes; the same registers as a scan of the whole register for
// every log line would give; and doors appending to the register while it runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "board_support.h"
#include "held_rebuild.h"
#include "lock_probes.h"
#include "rebuild/key_batch.h"
#include "support/channels/textfile.h"
#include "support/run/process_frame.h"

namespace ploven {
namespace {

using testing::error_shown;
using testing::HeldRebuild;
using testing::key_of;
using testing::Launch;
using testing::log_line;
using testing::read_file;
using testing::rebuild_program;
using testing::run_watched;
using testing::TempDir;
using testing::tree_of;
using testing::write_file;

const std::string banner = testing::kVornaqBanner;
const std::string code_1 = "\x01";
const std::string ctrl_z = "\x1a";
constexpr std::size_t longest_line = 16366;

// A call-log line as the door writes it for a caller with `phone` on 05-17-96.
std::string door_line(const std::string& phone) {
  return log_line(phone, "TEST USER", "ANYTOWN", "14:03:59 05-17-96");
}

// The line the door writes for a name longer than 35 characters: it starts with the tag.
std::string tag_line() {
  return " PLOVEN     " + code_1 + " 08:05:09 12-14-2026 " + code_1 + " OGDENVILLE\r\n";
}

const std::string standard_config = "CALLERID\\\r\nDATA\\\r\nLOGS\\CALLS.LOG\r\nLOGS\\DOOR.LOG\r\n";
const std::string log_file = "LOGS/CALLS.LOG";

struct Outcome {
  int exit_code = -1;
  std::string out;
  std::string console;
  std::map<std::string, std::string> tree;
};

// Writes PLOVEN.CFG, the call log and the register (each only when given) into `dir` and runs
// the tool there.
Outcome run_vornaq(const TempDir& dir, const std::optional<std::string>& config,
                   const std::optional<std::string>& log,
                   const std::optional<std::string>& register_bytes,
                   const std::optional<std::string>& removal_list = std::nullopt) {
  std::filesystem::create_directories(dir.path() / "LOGS");
  if (config) write_file(dir.path() / "PLOVEN.CFG", *config);
  if (log) write_file(dir.path() / log_file, *log);
  if (register_bytes) write_file(dir.path() / "PLOVEN.DAT", *register_bytes);
  if (removal_list) write_file(dir.path() / "PLOVEN.DEL", *removal_list);
  const auto result = run_watched(rebuild_program(), dir.path(), {});
  EXPECT_EQ(result.signal, 0) << "vornaq was ended by a signal (SIGALRM: it hung)";
  return {result.exit_code, result.out, result.err, tree_of(dir.path())};
}

struct Case {
  const char* name = "";
  std::optional<std::string> config = standard_config;
  std::optional<std::string> log = std::nullopt;             // none: no call log file
  std::optional<std::string> register_bytes = std::nullopt;  // none: no register
  std::optional<std::string> want = std::nullopt;  // the register afterwards; none: no register
  int error = 0;                                   // the run-time error shown; 0: a normal end
};

TEST(VornaqTest, RebuildsTheRegisterOrStopsAtTheFirstFailure) {
  const std::string long_line(longest_line + 1, '5');
  const std::string filler = std::string(300, 'x') + "\r\n";
  const std::vector<Case> cases = {
      {.name = "a new number is appended",
       .log = door_line("555-123-4567"),
       .register_bytes = "5559876543\r\n",
       .want = "5559876543\r\n5551234567\r\n"},
      {.name = "a number the register holds adds nothing",
       .log = door_line("555-123-4567"),
       .register_bytes = "5559876543\r\n5551234567\r\n",
       .want = "5559876543\r\n5551234567\r\n"},
      {.name = "an empty register gets its first line",
       .log = door_line("555-123-4567"),
       .register_bytes = "",
       .want = "5551234567\r\n"},
      {.name = "a number many times in the log is appended once, in log order",
       .log = door_line("555-123-4567") + door_line("555-987-6543") + door_line("555-123-4567") +
              door_line("555-987-6543"),
       .register_bytes = "",
       .want = "5551234567\r\n5559876543\r\n"},
      // The key is the whole telephone field, whatever its length and wherever its dashes: the
      // number the door registered.
      {.name = "a short telephone text is the whole field",
       .log = door_line("555-1234"),
       .register_bytes = "5551234\r\n",
       .want = "5551234\r\n"},
      {.name = "a long telephone text is taken whole",
       .log = door_line("1-555-123-4567"),
       .register_bytes = "",
       .want = "15551234567\r\n"},
      {.name = "dashes anywhere in the telephone text go",
       .log = door_line("5551234-----567") + door_line("------------5559876543"),
       .register_bytes = "",
       .want = "5551234567\r\n5559876543\r\n"},
      {.name = "a telephone text that fills the line is taken whole",
       .log = std::string(longest_line, '5') + "\r\n",
       .register_bytes = "",
       .want = std::string(longest_line, '5') + "\r\n"},
      // A line without a telephone field holds no number.
      {.name = "a line that begins with the tag adds nothing",
       .log = tag_line() + tag_line(),
       .register_bytes = "",
       .want = ""},
      {.name = "keys without a digit add nothing: an empty line, blanks and dashes, words",
       .log = "\r\n" + door_line("   -   -    ") + "  --  -\r\n" + door_line("PRIVATE"),
       .register_bytes = "5551234567\r\n",
       .want = "5551234567\r\n"},
      {.name = "blanks around the telephone text are trimmed",
       .log = "  5551234567\r\n555-1234  \r\n",
       .register_bytes = "",
       .want = "5551234567\r\n5551234\r\n"},
      {.name = "register lines with blanks around the number do not match",
       .log = door_line("555-123-4567"),
       .register_bytes = " 5551234567\r\n5551234567 \r\n",
       .want = " 5551234567\r\n5551234567 \r\n5551234567\r\n"},
      {.name = "letters keep their case",
       .log = "abc-DEF-1\r\n",
       .register_bytes = "ABCDEF1\r\nabcdef1\r\n",
       .want = "ABCDEF1\r\nabcdef1\r\nabcDEF1\r\n"},
      {.name = "a last register line without line end still matches",
       .log = door_line("555-123-4567"),
       .register_bytes = "5559876543\r\n5551234567",
       .want = "5559876543\r\n5551234567"},
      {.name = "a last line without line end is ended before a key is appended",
       .log = door_line("555-123-4567") + door_line("555-123-4567") + door_line("555-987-6543"),
       .register_bytes = "5559876543",
       .want = "5559876543\r\n5551234567\r\n"},
      {.name = "a CR at the register's end ends its last line",
       .log = door_line("555-123-4567") + door_line("555-123-4567"),
       .register_bytes = "5559876543\r",
       .want = "5559876543\r5551234567\r\n"},
      {.name = "a lone LF in the register is data, and no line end",
       .log = door_line("555-123-4567"),
       .register_bytes = "5551234567\n",
       .want = "5551234567\n\r\n5551234567\r\n"},
      {.name = "a lone LF in the log is data: one line, one key",
       .log = "555-123-4567\n555-987-6543\n",
       .register_bytes = "",
       .want = "5551234567\n5559876543\n\r\n"},
      {.name = "Ctrl-Z ends the log",
       .log = door_line("555-123-4567") + ctrl_z + door_line("555-987-6543"),
       .register_bytes = "",
       .want = "5551234567\r\n"},
      {.name = "the first append overwrites a Ctrl-Z at the register's end",
       .log = door_line("555-123-4567") + door_line("555-123-4567"),
       .register_bytes = "5559876543\r\n" + ctrl_z,
       .want = "5559876543\r\n5551234567\r\n"},
      {.name = "bytes after a Ctrl-Z that an append does not reach become a line",
       .log = door_line("555-123-4567") + door_line("555-987-6543") + door_line("555-987-6543"),
       .register_bytes = "A\r\n" + ctrl_z + std::string(20, 'X'),
       .want = "A\r\n5551234567\r\nXXXXXXXXX\r\n5559876543\r\n"},
      {.name = "a Ctrl-Z before the last 256 bytes hides every later line, appended ones too",
       .log = door_line("555-123-4567") + door_line("555-123-4567") + door_line("555-987-6543"),
       .register_bytes = "5559876543\r\n" + ctrl_z + filler,
       .want = "5559876543\r\n" + ctrl_z + filler + "5551234567\r\n5551234567\r\n"},
      {.name = "a log line of 16,367 bytes stops with 15 after the appends before it",
       .log = door_line("555-123-4567") + long_line + "\r\n" + door_line("555-987-6543"),
       .register_bytes = "",
       .want = "5551234567\r\n",
       .error = 15},
      {.name = "a stop for a log line of 16,367 bytes comes after the keys of every line before",
       .log = door_line("555-123-4567") + door_line("555-987-6543") + door_line("555-123-4567") +
              door_line("555-000-1111") + tag_line() + door_line("555-222-3333") + long_line +
              "\r\n" + door_line("555-444-5555"),
       .register_bytes = "5559876543",
       .want = "5559876543\r\n5551234567\r\n5550001111\r\n5552223333\r\n",
       .error = 15},
      {.name = "a register line of 16,367 bytes stops with 15",
       .log = door_line("555-123-4567"),
       .register_bytes = long_line + "\r\n",
       .want = long_line + "\r\n",
       .error = 15},
      {.name = "an empty log ends normally without the register", .log = "", .want = std::nullopt},
      {.name = "a log that starts with Ctrl-Z is empty",
       .log = ctrl_z + door_line("555-123-4567"),
       .want = std::nullopt},
      {.name = "a missing register stops with 53 at the first log line, not created",
       .log = door_line("555-123-4567"),
       .want = std::nullopt,
       .error = 53},
      {.name = "the first log line is read before the register is opened",
       .log = long_line + "\r\n",
       .want = std::nullopt,
       .error = 15},
      {.name = "a missing call log stops with 53",
       .register_bytes = "5551234567\r\n",
       .want = "5551234567\r\n",
       .error = 53},
      {.name = "a missing configuration stops with 53",
       .config = std::nullopt,
       .log = door_line("555-123-4567"),
       .register_bytes = "",
       .want = "",
       .error = 53},
      {.name = "a configuration of two lines stops with 62",
       .config = "CALLERID\\\r\nDATA\\\r\n",
       .log = door_line("555-123-4567"),
       .register_bytes = "",
       .want = "",
       .error = 62},
      {.name = "a configuration with Unix line ends names the log",
       .config = "CALLERID\\\nDATA\\\nlogs\\calls.log\n",
       .log = door_line("555-123-4567"),
       .register_bytes = "",
       .want = "5551234567\r\n"},
      {.name = "an empty third configuration line names no file: 64",
       .config = "A\r\nB\r\n\r\nLOGS\\CALLS.LOG\r\n",
       .log = door_line("555-123-4567"),
       .register_bytes = "",
       .want = "",
       .error = 64},
  };
  // A removal list of a number that no case holds changes nothing: with one, the rebuild looks
  // at the log's head first, and that look neither stops it nor moves its reading.
  const std::optional<std::string> removal_lists[] = {std::nullopt, "0000000000\r\n"};
  for (const std::optional<std::string>& list : removal_lists) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (list ? ", with a removal list" : ""));
      TempDir dir;
      const Outcome outcome = run_vornaq(dir, c.config, c.log, c.register_bytes, list);
      EXPECT_EQ(outcome.exit_code, 0);
      EXPECT_EQ(outcome.out, "");
      EXPECT_EQ(error_shown(outcome.console), c.error) << outcome.console;

      std::map<std::string, std::string> want_tree;
      if (c.config) want_tree["PLOVEN.CFG"] = *c.config;
      if (c.log) want_tree[log_file] = *c.log;
      if (c.want) want_tree["PLOVEN.DAT"] = *c.want;
      if (list) want_tree["PLOVEN.DEL"] = *list;
      EXPECT_EQ(outcome.tree, want_tree);
    }
  }
}

TEST(VornaqTest, EveryFailureHasItsOwnLocation) {
  std::set<std::string> locations;
  const std::vector<Case> failures = {
      {.name = "no configuration", .config = std::nullopt},
      {.name = "no call log"},
      {.name = "no register", .log = door_line("555-123-4567")},
  };
  for (const Case& c : failures) {
    TempDir dir;
    const Outcome outcome = run_vornaq(dir, c.config, c.log, c.register_bytes);
    ASSERT_EQ(error_shown(outcome.console), 53) << c.name << ": " << outcome.console;
    locations.insert(outcome.console.substr(outcome.console.rfind(' ') + 1));
  }
  EXPECT_EQ(locations.size(), failures.size());
}

TEST(VornaqTest, ASecondRunAppendsNothing) {
  TempDir dir;
  const std::string log = door_line("555-123-4567") + tag_line() + door_line("555-1234") + "\r\n" +
                          door_line("555-987-6543") + door_line("555-123-4567");
  const Outcome first = run_vornaq(dir, standard_config, log, "5559876543");
  const Outcome second = run_vornaq(dir, std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(second.console, banner);
  const std::string want = "5559876543\r\n5551234567\r\n5551234\r\n";
  EXPECT_EQ(first.tree.at("PLOVEN.DAT"), want);
  EXPECT_EQ(second.tree, first.tree);
}

// The rebuild over the byte rules of DOS text files, as the tool is defined: for every log
// line a scan of the whole register from its start, and an append when no line equals the key.
class Reference {
 public:
  struct Result {
    std::string register_bytes;
    int error = 0;
  };

  static Result rebuild(const std::string& log, std::string register_bytes) {
    Result result{std::move(register_bytes)};
    bool log_too_long = false;
    for (const std::string& line : lines(log, log_too_long)) {
      bool register_too_long = false;
      const std::vector<std::string> held = lines(result.register_bytes, register_too_long);
      if (register_too_long) return {result.register_bytes, 15};
      const std::string key = key_of(line);
      if (key.find_first_of("0123456789") == std::string::npos) continue;
      if (std::find(held.begin(), held.end(), key) == held.end()) {
        append(result.register_bytes, key + "\r\n");
      }
    }
    if (log_too_long) result.error = 15;
    return result;
  }

 private:
  // The lines up to a Ctrl-Z or the end: CR and one LF after it end a line, a lone LF is data.
  // Lines from the first that is too long on are left out.
  static std::vector<std::string> lines(const std::string& bytes, bool& too_long) {
    std::vector<std::string> found;
    std::size_t at = 0;
    while (at < bytes.size() && bytes[at] != '\x1a') {
      const std::size_t end = std::min(bytes.find_first_of("\r\x1a", at), bytes.size());
      if (end - at > longest_line) {
        too_long = true;
        break;
      }
      found.push_back(bytes.substr(at, end - at));
      at = end;
      if (at < bytes.size() && bytes[at] == '\r' && ++at < bytes.size() && bytes[at] == '\n') {
        ++at;
      }
    }
    return found;
  }

  // Writing starts at the first Ctrl-Z of the last 256 bytes, or at the end; it never shortens.
  // The text before it that does not end with a line end (CR, or CR LF) gets one first.
  static void append(std::string& bytes, std::string text) {
    const std::size_t from = bytes.size() > 256 ? bytes.size() - 256 : 0;
    const std::size_t at = std::min(bytes.find('\x1a', from), bytes.size());
    const std::string before = bytes.substr(0, at);
    if (!before.empty() && !before.ends_with('\r') && !before.ends_with("\r\n"))
      text = "\r\n" + text;
    bytes.resize(std::max(bytes.size(), at + text.size()));
    bytes.replace(at, text.size(), text);
  }
};

// Call logs and registers made of the pieces that the byte rules treat differently.
class CaseMaker {
 public:
  explicit CaseMaker(unsigned seed) : random_(seed) {}

  std::string log() {
    static const std::vector<std::string> phones = {
        "555-123-4567",  "555-987-6543",    "555-123-4567", "555-000-1111",
        "555-1234",      "1-555-123-45678", "   -  -    ",  "",
        "  555-987-6543"};
    std::string bytes;
    for (int i = pick(1, 12); i > 0; --i) {
      switch (pick(0, 40)) {
        case 0:
          bytes += std::string(longest_line + 1, '6') + "\r\n";
          break;
        case 1:
        case 2:
        case 3:
          bytes += tag_line();
          break;
        case 4:
        case 5:
        case 6:
        case 7:
          bytes += one_of({"\r\n", "555-123-4567\n", "5550001111\r", "ab-C\r\n"});
          break;
        default:
          bytes += door_line(one_of(phones));
      }
    }
    if (pick(0, 5) == 0) bytes.resize(bytes.size() - 2);  // no line end at the end
    if (pick(0, 7) == 0) bytes += ctrl_z + door_line("555-333-2222");
    return bytes;
  }

  std::string register_bytes() {
    static const std::vector<std::string> held = {"5551234567",
                                                  "5559876543",
                                                  "5550001111",
                                                  "",
                                                  "PLOVEN",
                                                  " 5551234567",
                                                  "5551234567 ",
                                                  "155512345",
                                                  "5551234 " + code_1 + " T",
                                                  "5551234"};
    static const std::vector<std::string> line_ends = {"\r\n", "\r\n",   "\r\n", "\r",
                                                       "\n",   "\r\r\n", "\n\r"};
    std::string bytes;
    if (pick(0, 4) == 0) bytes += std::string(static_cast<std::size_t>(pick(200, 300)), '7');
    for (int i = pick(0, 6); i > 0; --i) bytes += one_of(held) + one_of(line_ends);
    if (pick(0, 40) == 0) bytes += std::string(longest_line + 1, '8') + "\r\n";
    switch (pick(0, 6)) {
      case 0:  // no line end after the last line
        bytes += one_of(held);
        break;
      case 1:  // a CR alone at the end
        bytes += one_of(held) + "\r";
        break;
      case 2:  // Ctrl-Z at the end
        bytes += ctrl_z;
        break;
      case 3:  // Ctrl-Z with bytes after it, within the last 256 bytes
        bytes += ctrl_z + std::string(static_cast<std::size_t>(pick(1, 30)), 'X') +
                 one_of({"", "\r\n", "5551234567\r\n"});
        break;
      case 4:  // Ctrl-Z before the last 256 bytes
        bytes += ctrl_z + std::string(static_cast<std::size_t>(pick(250, 300)), 'Y');
        break;
      default:
        break;
    }
    return bytes;
  }

 private:
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  std::string one_of(const std::vector<std::string>& choices) {
    return choices[static_cast<std::size_t>(pick(0, static_cast<int>(choices.size()) - 1))];
  }

  std::mt19937 random_;
};

TEST(VornaqTest, GivesTheRegisterOfAFullScanForEveryLogLine) {
  CaseMaker maker(20240517);
  for (int i = 0; i < 150; ++i) {
    const std::string log = maker.log();
    const std::string register_bytes = maker.register_bytes();
    const Reference::Result want = Reference::rebuild(log, register_bytes);
    TempDir dir;
    const Outcome outcome = run_vornaq(dir, standard_config, log, register_bytes);
    SCOPED_TRACE(::testing::Message()
                 << "case " << i << "\nlog: " << ::testing::PrintToString(log)
                 << "\nregister: " << ::testing::PrintToString(register_bytes));
    EXPECT_EQ(error_shown(outcome.console), want.error);
    ASSERT_EQ(outcome.tree.at("PLOVEN.DAT"), want.register_bytes);
  }
}

// The lines of bytes that are all ended by CR LF.
std::vector<std::string> line_file_lines(const std::string& bytes) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t end = bytes.find("\r\n", at);
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// A ten-digit number of its own for every `k`, and its telephone text as a caller types it.
std::string number_of(int k) { return std::to_string(5550000000LL + k * 7919LL % 4000000); }
std::string phone_text(const std::string& digits) {
  return digits.substr(0, 3) + "-" + digits.substr(3, 3) + "-" + digits.substr(6);
}

// A call log of `count` numbers, new to a register of `held` ones, each number once and every
// third one again later, with lines that hold no number between them.
struct LargeLog {
  std::string log;
  std::string register_bytes;
  std::vector<std::string> new_numbers;  // in the order of their first line
};

LargeLog large_log(int count, int held) {
  LargeLog made;
  for (int k = 0; k < held; ++k) made.register_bytes += number_of(count + k) + "\r\n";
  for (int k = 0; k < count; ++k) {
    made.log += door_line(phone_text(number_of(k)));
    made.new_numbers.push_back(number_of(k));
    if (k % 3 == 2) made.log += door_line(phone_text(number_of(k - 2)));
    if (k % 5 == 0) made.log += door_line(phone_text(number_of(count + k % held)));
    if (k % 97 == 0) made.log += tag_line() + "\r\n";
  }
  return made;
}

// Far more new numbers than one batch holds, with no other writer: one line for each, in the
// order of the log, after the register's unended last line gets its line end.
TEST(VornaqTest, ManyBatchesGiveTheRegisterOfOneLineAtATime) {
  const LargeLog made = large_log(20000, 3000);
  const std::string unended = made.register_bytes.substr(0, made.register_bytes.size() - 2);
  std::string want = made.register_bytes;
  for (const std::string& number : made.new_numbers) want += number + "\r\n";
  TempDir dir;
  const Outcome outcome = run_vornaq(dir, standard_config, made.log, unended);
  EXPECT_EQ(outcome.console, banner);
  EXPECT_TRUE(outcome.tree.at("PLOVEN.DAT") == want) << "the register differs";
  const Outcome second = run_vornaq(dir, std::nullopt, std::nullopt, std::nullopt);
  EXPECT_TRUE(second.tree.at("PLOVEN.DAT") == want) << "a second run changed the register";
}

// A stop for a run-time error writes every key of the lines read before it, however many
// batches they fill.
TEST(VornaqTest, AStopWritesTheKeysOfManyBatchesBeforeItsMessage) {
  const LargeLog made = large_log(10000, 100);
  std::string want = made.register_bytes;
  for (const std::string& number : made.new_numbers) want += number + "\r\n";
  TempDir dir;
  const Outcome outcome =
      run_vornaq(dir, standard_config,
                 made.log + std::string(longest_line + 1, '5') + "\r\n" + door_line("555-999-9999"),
                 made.register_bytes);
  EXPECT_EQ(error_shown(outcome.console), 15) << outcome.console;
  EXPECT_TRUE(outcome.tree.at("PLOVEN.DAT") == want) << "the register differs";
}

// A removal list leaves out its numbers and nothing else. With one, the rebuild looks at the
// log's head first: a large log gives the register that it gives without the list, less the
// listed numbers, and a line too long for a text, in the head or after it, stops both after the
// same keys.
TEST(VornaqTest, ARemovalListLeavesOutItsNumbersAndNothingElse) {
  const LargeLog made = large_log(20000, 3000);
  std::string list = "5559999999\r\n";
  std::set<std::string> listed;
  for (std::size_t k = 0; k < made.new_numbers.size(); k += 10) {
    list += made.new_numbers[k] + "\r\n";
    listed.insert(made.new_numbers[k]);
  }
  const std::size_t none = std::string::npos;
  for (const std::size_t cut : {none, made.log.size() / 64, made.log.size() * 3 / 4}) {
    SCOPED_TRACE(cut == none ? "no line too long" : "a line too long at " + std::to_string(cut));
    std::string log = made.log;
    if (cut != none)
      log.insert(log.find("\r\n", cut) + 2, std::string(longest_line + 1, '5') + "\r\n");
    TempDir alone_dir;
    TempDir listed_dir;
    const Outcome alone = run_vornaq(alone_dir, standard_config, log, made.register_bytes);
    const Outcome with_list =
        run_vornaq(listed_dir, standard_config, log, made.register_bytes, list);
    EXPECT_EQ(error_shown(alone.console), cut == none ? 0 : 15) << alone.console;
    EXPECT_EQ(error_shown(with_list.console), error_shown(alone.console)) << with_list.console;
    std::string want = made.register_bytes;
    for (const std::string& line :
         line_file_lines(alone.tree.at("PLOVEN.DAT").substr(made.register_bytes.size()))) {
      if (!listed.contains(line)) want += line + "\r\n";
    }
    EXPECT_GT(want.size(), made.register_bytes.size());
    EXPECT_TRUE(with_list.tree.at("PLOVEN.DAT") == want) << "the register differs";
  }
}

// The line that writer `writer` appends as its `n`th.
std::string writer_line(int writer, int n) {
  std::string line = "W";
  line += std::to_string(writer);
  line += '-';
  line += std::to_string(n);
  return line;
}

// Forks a process that does one of a door's steps with the support library, as the door's own
// process does it, and ends: with 0 once the step is done, with 1 when a failing operation
// stopped it. Its process id.
template <class Step>
pid_t start_door_step(const Step& step) {
  std::fflush(nullptr);  // so that the child's end writes none of this process's output again
  const pid_t pid = ::fork();
  if (pid == 0) {
    reset_process_frame();
    process_frame().exit_code = 1;  // what a run-time error's stop ends the process with
    step();
    ::_exit(0);
  }
  return pid;
}

// Waits for the door's step started as `pid`; whether it was done.
bool door_step_done(pid_t pid) {
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Does one of a door's steps in a process of its own and waits for it; whether it was done.
template <class Step>
bool as_a_door(const Step& step) {
  return door_step_done(start_door_step(step));
}

// Waits until the door's step started as `pid` stands in a wait for a lock; false when it ended
// first.
bool door_waits_for_lock(pid_t pid) {
  while (!testing::stands_in_lock_wait(pid)) {
    if (::waitpid(pid, nullptr, WNOHANG) != 0) return false;
    sched_yield();
  }
  return true;
}

// A caller's line appended as the door appends it: one locked open of the register for it.
void append_as_a_door(const std::string& register_path, const std::string& line) {
  open_append(3, register_path);
  write_text(3, line);
  end_line(3);
  close_channel(3);
}

// A door registering `number` in one hold of the register's lock: the scan for the number, and
// its line when the scan does not find it. So a number goes in once, whoever comes first.
void register_as_a_door(const std::string& register_path, const std::string& number) {
  open_append(3, register_path);
  open_input(4, register_path);
  const bool found = search_lines(4, number).found;
  close_channel(4);
  if (!found) {
    write_text(3, number);
    end_line(3);
  }
  close_channel(3);
}

// The most keys that one of vornaq's batches holds: a log of more new numbers than this many
// times n gives more than n batches, however soon their bound by age writes them.
constexpr std::size_t batch_keys = BatchBounds{}.max_lines;

// The register at a point where vornaq stood still: before the doors wrote there, and after.
struct HeldPoint {
  std::string before;
  std::string after;
};

// The last of the lines of `bytes`, which are ended by CR LF; empty when it has none.
std::string last_line_of(std::string_view bytes) {
  if (!bytes.ends_with("\r\n")) return "";
  bytes.remove_suffix(2);
  const std::size_t end = bytes.rfind("\r\n");
  return std::string(end == std::string_view::npos ? bytes : bytes.substr(end + 2));
}

// The doors' lines of `point` stand in the register `bytes` as they were written there, between
// a line of vornaq's batch before them and one of its batch after them.
void expect_between_batches(const std::string& bytes, const HeldPoint& point,
                            const std::set<std::string>& vornaq_lines) {
  ASSERT_TRUE(bytes.starts_with(point.after)) << "the register changed before its end";
  const std::string before = last_line_of(point.before);
  EXPECT_TRUE(vornaq_lines.contains(before)) << "before the doors' lines: " << before;
  const std::string rest = bytes.substr(point.after.size());
  const std::string after = rest.substr(0, rest.find("\r\n"));
  EXPECT_TRUE(vornaq_lines.contains(after)) << "after the doors' lines: " << after;
}

// The register `bytes` rebuilt beside doors: the bytes `held` it held before, then whole lines,
// the doors' lines `door_lines` each once, and between them the `numbers` that vornaq appends,
// each once, in their order, and nothing else.
void expect_rebuilt(const std::string& bytes, const std::string& held,
                    const std::vector<std::string>& numbers,
                    const std::set<std::string>& door_lines) {
  ASSERT_TRUE(bytes.starts_with(held)) << "the register's old lines changed";
  const std::string appended = bytes.substr(held.size());
  ASSERT_TRUE(appended.ends_with("\r\n")) << "the last line is not whole";
  std::map<std::string, int> doors_seen;
  std::vector<std::string> vornaq_lines;
  for (const std::string& line : line_file_lines(appended)) {
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "a broken line: " << line;
    if (door_lines.contains(line)) {
      ++doors_seen[line];
    } else {
      vornaq_lines.push_back(line);
    }
  }
  for (const std::string& line : door_lines) EXPECT_EQ(doors_seen[line], 1) << line;
  const auto differ =
      std::mismatch(vornaq_lines.begin(), vornaq_lines.end(), numbers.begin(), numbers.end());
  EXPECT_TRUE(differ.first == vornaq_lines.end() && differ.second == numbers.end())
      << vornaq_lines.size() << " lines of vornaq's for " << numbers.size()
      << " numbers, the first to differ the line "
      << (differ.first == vornaq_lines.end() ? "(none)" : *differ.first) << " for the number "
      << (differ.second == numbers.end() ? "(none)" : *differ.second);
}

// vornaq in `dir`, held at its calls; its output streams go to `scratch`.
HeldRebuild held_vornaq(const TempDir& dir, const TempDir& scratch) {
  return HeldRebuild(
      {rebuild_program(), dir.path(), {}, {}, scratch / "vornaq.out", scratch / "vornaq.err"},
      dir.path() / "PLOVEN.DAT", dir.path() / log_file);
}

// Why vornaq cannot be held at points of its run here.
const char* const windows_build =
    "the doors' locks and a Windows build's exclude each other only natively, and a Windows "
    "build is not held at its calls";

// Doors register numbers of the log's end while vornaq stands between two of its batches, and a
// caller's line goes in beside each: before each batch vornaq reads what others appended since
// the last one, so every number goes in once, whoever writes it, vornaq's in the log's order, and
// nothing else. The doors' lines of each hold stand between the batch before it and the one after.
TEST(VornaqTest, DoorsRegisteringBetweenTheBatchesGetEveryNumberInOnce) {
  if (rebuild_program().ends_with(".exe")) GTEST_SKIP() << windows_build;
  constexpr int holds = 5;
  constexpr int count = 36000;
  // Each hold comes before vornaq's last batch, so that a door's number is one it has yet to
  // read, and one after the hold.
  static_assert(count > (holds + 1) * batch_keys);
  const LargeLog made = large_log(count, 1);
  TempDir dir;
  TempDir scratch;
  write_file(dir.path() / "PLOVEN.CFG", standard_config);
  write_file(dir.path() / log_file, made.log);
  write_file(dir.path() / "PLOVEN.DAT", made.register_bytes);
  const std::string register_path = dir / "PLOVEN.DAT";

  HeldRebuild rebuild = held_vornaq(dir, scratch);
  if (!rebuild.refusal().empty()) PLOVEN_CANNOT_CHECK(rebuild.refusal());
  std::vector<HeldPoint> points;
  std::set<std::string> door_lines;
  for (int n = 0; n < holds; ++n) {
    SCOPED_TRACE("hold " + std::to_string(n));
    ASSERT_TRUE(rebuild.hold_between_batches())
        << "vornaq ended first: " << read_file(rebuild.launch().err_path);
    // A number that first stands at the log's end, and a caller who is not in the log.
    const std::string number = number_of(count - 1 - n);
    const std::string caller = writer_line(0, n);
    HeldPoint point{read_file(register_path), ""};
    EXPECT_TRUE(as_a_door([&] { register_as_a_door(register_path, number); }));
    EXPECT_TRUE(as_a_door([&] { append_as_a_door(register_path, caller); }));
    point.after = read_file(register_path);
    EXPECT_EQ(point.after, point.before + number + "\r\n" + caller + "\r\n");
    rebuild.others_appended();
    points.push_back(point);
    door_lines.insert({number, caller});
  }
  rebuild.finish();
  EXPECT_EQ(rebuild.launch().exit_code, 0);
  EXPECT_EQ(read_file(rebuild.launch().err_path), banner);

  const std::string bytes = read_file(register_path);
  std::vector<std::string> vornaq_numbers;
  for (const std::string& number : made.new_numbers) {
    if (!door_lines.contains(number)) vornaq_numbers.push_back(number);
  }
  expect_rebuilt(bytes, made.register_bytes, vornaq_numbers, door_lines);
  const std::set<std::string> vornaq_lines(vornaq_numbers.begin(), vornaq_numbers.end());
  for (const HeldPoint& point : points) expect_between_batches(bytes, point, vornaq_lines);
}

// Callers' lines appended as the door appends them, by three doors while vornaq stands between
// two of its batches and by a fourth that waits for the register's lock while vornaq holds it
// for a batch: every line goes in once and whole, those of the waiting door right after that
// batch, and vornaq appends each of the log's numbers once, in the log's order, and nothing else.
TEST(VornaqTest, DoorsAppendingMeanwhileLoseNothingAndBreakNoLine) {
  if (rebuild_program().ends_with(".exe")) GTEST_SKIP() << windows_build;
  constexpr int holds = 5;
  constexpr int writers = 3;        // append between two batches
  constexpr int waiting = writers;  // the writer whose door waits for a batch's lock
  constexpr int count = 60000;
  // Each hold takes two batches, one before it and the one the door waits for, and comes before
  // vornaq's last batch.
  static_assert(count > (2 * holds + 1) * batch_keys);
  TempDir dir;
  TempDir scratch;
  std::string log;
  std::vector<std::string> numbers;
  for (int k = 0; k < count; ++k) {
    const std::string line = door_line(phone_text(number_of(k)));
    log += line;
    if (k % 3 == 0) log += line;  // a number seen before
    numbers.push_back(number_of(k));
    // An empty line holds no number: nothing is appended for it, whatever the register holds.
    if (k % 50 == 49) log += "\r\n";
  }
  const std::string held = "5559999999\r\n";
  write_file(dir.path() / "PLOVEN.CFG", standard_config);
  write_file(dir.path() / log_file, log);
  write_file(dir.path() / "PLOVEN.DAT", held);
  const std::string register_path = dir / "PLOVEN.DAT";

  HeldRebuild rebuild = held_vornaq(dir, scratch);
  if (!rebuild.refusal().empty()) PLOVEN_CANNOT_CHECK(rebuild.refusal());
  std::vector<HeldPoint> points;
  std::set<std::string> door_lines;
  for (int n = 0; n < holds; ++n) {
    SCOPED_TRACE("hold " + std::to_string(n));
    ASSERT_TRUE(rebuild.hold_between_batches())
        << "vornaq ended first: " << read_file(rebuild.launch().err_path);
    HeldPoint between{read_file(register_path), ""};
    std::string written;
    for (int w = 0; w < writers; ++w) {
      const std::string line = writer_line(w, n);
      EXPECT_TRUE(as_a_door([&] { append_as_a_door(register_path, line); }));
      written += line + "\r\n";
      door_lines.insert(line);
    }
    between.after = read_file(register_path);
    EXPECT_EQ(between.after, between.before + written);
    rebuild.others_appended();
    points.push_back(between);

    // The next batch begun: the door's append waits for its lock, then vornaq goes on and lets
    // the lock go after the batch's write.
    ASSERT_TRUE(rebuild.hold_in_batch())
        << "vornaq ended first: " << read_file(rebuild.launch().err_path);
    const std::string locked = read_file(register_path);
    const std::string line = writer_line(waiting, n);
    door_lines.insert(line);
    const pid_t door = start_door_step([&] { append_as_a_door(register_path, line); });
    ASSERT_TRUE(door_waits_for_lock(door))
        << "the door ended before it waited for the lock that vornaq holds";
    ASSERT_TRUE(rebuild.hold_after_batch())
        << "vornaq ended first: " << read_file(rebuild.launch().err_path);
    EXPECT_TRUE(door_step_done(door));
    const std::string after = read_file(register_path);
    ASSERT_TRUE(after.starts_with(locked) && after.ends_with(line + "\r\n"))
        << "the waiting door's line is not right after the batch";
    const HeldPoint after_batch{after.substr(0, after.size() - line.size() - 2), after};
    EXPECT_GT(after_batch.before.size(), locked.size()) << "the batch wrote nothing";
    rebuild.others_appended();
    points.push_back(after_batch);
  }
  rebuild.finish();
  EXPECT_EQ(rebuild.launch().exit_code, 0);
  EXPECT_EQ(read_file(rebuild.launch().err_path), banner);

  const std::string bytes = read_file(register_path);
  expect_rebuilt(bytes, held, numbers, door_lines);
  const std::set<std::string> vornaq_lines(numbers.begin(), numbers.end());
  for (const HeldPoint& point : points) expect_between_batches(bytes, point, vornaq_lines);
}

}  // namespace
}  // namespace ploven
