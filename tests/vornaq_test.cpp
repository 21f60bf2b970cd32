// The rebuild tool vornaq end to end: the built program in a scratch directory, its console,
// exit code and the register's bytes; the same registers as a scan of the whole register for
// every log line would give; and doors appending to the register while it runs.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "board_support.h"
#include "support/process_frame.h"
#include "support/textfile.h"

namespace ploven {
namespace {

using testing::error_shown;
using testing::key_of;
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
                   const std::optional<std::string>& register_bytes) {
  std::filesystem::create_directories(dir.path() / "LOGS");
  if (config) write_file(dir.path() / "PLOVEN.CFG", *config);
  if (log) write_file(dir.path() / log_file, *log);
  if (register_bytes) write_file(dir.path() / "PLOVEN.DAT", *register_bytes);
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const Outcome outcome = run_vornaq(dir, c.config, c.log, c.register_bytes);
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(error_shown(outcome.console), c.error) << outcome.console;

    std::map<std::string, std::string> want_tree;
    if (c.config) want_tree["PLOVEN.CFG"] = *c.config;
    if (c.log) want_tree[log_file] = *c.log;
    if (c.want) want_tree["PLOVEN.DAT"] = *c.want;
    EXPECT_EQ(outcome.tree, want_tree);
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

// The line that writer `writer` appends as its `n`th.
std::string writer_line(int writer, int n) {
  std::string line = "W";
  line += std::to_string(writer);
  line += '-';
  line += std::to_string(n);
  return line;
}

// Appends the writer's lines for n from 0 as the door appends, one locked open per line,
// until `stop` becomes readable (its other end is closed) and at least `minimum` are written.
[[noreturn]] void append_as_a_door(const std::string& register_path, int writer, int stop,
                                   int minimum) {
  reset_process_frame();
  for (int n = 0;; ++n) {
    pollfd ready{stop, POLLIN, 0};
    if (n >= minimum && ::poll(&ready, 1, 0) > 0) break;
    open_append(3, register_path);
    write_text(3, writer_line(writer, n));
    ::usleep(20);  // the line reaches the file whole, at its end_line
    end_line(3);
    close_channel(3);
    ::usleep(300);
  }
  ::_exit(0);
}

// `seen` (the register's lines and how often each stands there) holds the lines of the
// `writers` and nothing else: each once, and from each writer at least `minimum` of its first
// lines without a gap.
void expect_only_writers_lines(std::map<std::string, int> seen, int writers, int minimum) {
  for (int w = 0; w < writers; ++w) {
    int n = 0;
    for (; seen.contains(writer_line(w, n)); ++n) {
      EXPECT_EQ(seen[writer_line(w, n)], 1) << writer_line(w, n);
      seen.erase(writer_line(w, n));
    }
    EXPECT_GE(n, minimum) << w;
  }
  EXPECT_EQ(seen, (std::map<std::string, int>{}));
}

// Runs vornaq in `dir` while the forked writers `children` append to its register, tells them
// to stop through `stop_writer` once it has ended, waits for them, and gives the register.
std::string rebuild_beside(const TempDir& dir, const std::vector<pid_t>& children,
                           int stop_writer) {
  const auto result = run_watched(rebuild_program(), dir.path(), {});
  ::close(stop_writer);
  for (const pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(result.err, banner);
  return read_file(dir.path() / "PLOVEN.DAT");
}

TEST(VornaqTest, DoorsAppendingMeanwhileLoseNothingAndBreakNoLine) {
  constexpr int writers = 3;
  constexpr int minimum_lines = 20;
  TempDir dir;
  std::string log;
  std::set<std::string> log_keys;
  for (int k = 0; k < 1000; ++k) {
    const std::string digits = std::to_string(5550000000 + k * 7919 % 10000);
    const std::string line =
        door_line(digits.substr(0, 3) + "-" + digits.substr(3, 3) + "-" + digits.substr(6));
    log += line;
    if (k % 3 == 0) log += line;  // a number seen before
    log_keys.insert(digits);
    // An empty line holds no number: nothing is appended for it, whatever the register holds.
    if (k % 50 == 49) log += "\r\n";
  }
  write_file(dir.path() / "PLOVEN.CFG", standard_config);
  write_file(dir.path() / log_file, log);
  write_file(dir.path() / "PLOVEN.DAT", "5559999999\r\n");

  int stop[2];
  ASSERT_EQ(::pipe(stop), 0);
  std::vector<pid_t> children;
  for (int w = 0; w < writers; ++w) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(stop[1]);
      append_as_a_door(dir / "PLOVEN.DAT", w, stop[0], minimum_lines);
    }
    children.push_back(pid);
  }
  ::close(stop[0]);
  const std::string bytes = rebuild_beside(dir, children, stop[1]);
  ASSERT_TRUE(bytes.ends_with("\r\n"));
  std::map<std::string, int> seen;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t end = bytes.find("\r\n", at);
    ++seen[bytes.substr(at, end - at)];
    at = end + 2;
  }
  EXPECT_EQ(seen["5559999999"], 1);
  seen.erase("5559999999");
  for (const std::string& key : log_keys) {
    EXPECT_EQ(seen[key], 1) << key;
    seen.erase(key);
  }
  // What remains are the writers' lines.
  expect_only_writers_lines(seen, writers, minimum_lines);
}

// A door that registers `numbers` one after the other while vornaq runs, each as one step under
// the register's lock: the scan for the number, and its line when the scan does not find it. So
// a number goes in once, whoever comes first.
[[noreturn]] void register_as_a_door(const std::string& register_path,
                                     const std::vector<std::string>& numbers) {
  reset_process_frame();
  for (const std::string& number : numbers) {
    open_append(3, register_path);
    open_input(4, register_path);
    const bool found = search_lines(4, number).found;
    close_channel(4);
    if (!found) {
      write_text(3, number);
      end_line(3);
    }
    close_channel(3);
    ::usleep(100);
  }
  ::_exit(0);
}

// Doors register numbers of the log's second half, from its end backwards, and callers who are
// not in the log, while vornaq appends the log's numbers in batch after batch: each number goes
// in once, whoever writes it, and nothing else goes in. The log's first half is vornaq's alone,
// so a caller's line with such numbers before and after it fell between two of its batches;
// `crossings` counts those.
void register_between_the_batches(int& crossings) {
  constexpr int count = 24000;
  constexpr int doors = 2;
  constexpr int numbers_per_door = 150;
  constexpr int callers = 2;
  constexpr int minimum_lines = 20;
  const LargeLog made = large_log(count, 1);
  TempDir dir;
  write_file(dir.path() / "PLOVEN.CFG", standard_config);
  write_file(dir.path() / log_file, made.log);
  write_file(dir.path() / "PLOVEN.DAT", made.register_bytes);
  const std::string register_path = dir / "PLOVEN.DAT";

  int stop[2];
  ASSERT_EQ(::pipe(stop), 0);
  std::vector<pid_t> children;
  for (int d = 0; d < doors; ++d) {
    std::vector<std::string> numbers;
    for (int k = count - 1 - d; numbers.size() < numbers_per_door; k -= doors)
      numbers.push_back(number_of(k));
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(stop[1]);
      register_as_a_door(register_path, numbers);
    }
    children.push_back(pid);
  }
  for (int w = 0; w < callers; ++w) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(stop[1]);
      append_as_a_door(register_path, w, stop[0], minimum_lines);
    }
    children.push_back(pid);
  }
  ::close(stop[0]);
  const std::string bytes = rebuild_beside(dir, children, stop[1]);
  ASSERT_TRUE(bytes.ends_with("\r\n"));
  std::map<std::string, int> seen;
  std::map<std::string, int> first_half;  // a number of the log's first half, by its place
  for (int k = 0; k < count / 2; ++k) first_half[number_of(k)] = k;
  int last_first_half = -1;
  int callers_between = 0;  // callers' lines since the last first-half number
  crossings = 0;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t end = bytes.find("\r\n", at);
    const std::string line = bytes.substr(at, end - at);
    ++seen[line];
    at = end + 2;
    if (line.starts_with("W")) ++callers_between;
    const auto half = first_half.find(line);
    if (half == first_half.end()) continue;
    EXPECT_GT(half->second, last_first_half) << "out of the log's order: " << line;
    if (last_first_half >= 0 && callers_between > 0) ++crossings;
    last_first_half = half->second;
    callers_between = 0;
  }
  for (const std::string& line : line_file_lines(made.register_bytes)) seen.erase(line);
  for (const std::string& number : made.new_numbers) {
    EXPECT_EQ(seen[number], 1) << number;
    seen.erase(number);
  }
  expect_only_writers_lines(seen, callers, minimum_lines);
}

TEST(VornaqTest, DoorsRegisteringBetweenTheBatchesGetEveryNumberInOnce) {
  // The doors here lock through this host's open-file-description locks, which a Windows build
  // under wine does not reliably exclude.
  if (rebuild_program().ends_with(".exe"))
    GTEST_SKIP() << "the doors' locks and a Windows build's exclude each other only natively";
  // Whether a caller's line falls between two batches is the scheduler's choice: on a loaded
  // machine the callers may not run at all while vornaq does. Every run is checked whole, and
  // runs are made until one has such a line, a few at most.
  int crossings = 0;
  int runs = 0;
  while (crossings == 0 && runs < 8 && !HasFailure()) {
    ++runs;
    register_between_the_batches(crossings);
  }
  EXPECT_GT(crossings, 0) << "no caller's line between two of vornaq's batches in " << runs
                          << " runs";
  ::testing::Test::RecordProperty("crossings", crossings);
  ::testing::Test::RecordProperty("runs", runs);
}

}  // namespace
}  // namespace ploven
