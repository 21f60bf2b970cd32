// File channels over real files: DOS lines and numbers, Unix text, appends, records, rename,
// delete.
#include "support/channels/textfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <set>

#include "lock_probes.h"
#include "support/channels/file_entries.h"
#include "support/run/process_frame.h"
#include "test_support.h"
#include "x87.h"

namespace ploven {
namespace {

using testing::error_of;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

class TextFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_process_frame();
    continue_on_error();
  }
  void TearDown() override { reset_process_frame(); }

  std::string file(const std::string& name, const std::string& bytes) {
    write_file(dir_.path() / name, bytes);
    return dir_ / name;
  }

  // Every line read_line gives until it fails, which must be with 62 (and with at_end true).
  std::vector<std::string> all_lines(const std::string& name, TextInput text) {
    std::vector<std::string> lines;
    EXPECT_EQ(error_of([&] { open_input(1, name, text); }), 0);
    while (!at_end(1)) {
      Text line;
      const auto error = error_of([&] { line = read_line(1); });
      if (error != 0) {
        ADD_FAILURE() << "read_line failed with " << error << " while at_end was false";
        break;
      }
      lines.push_back(line);
    }
    EXPECT_EQ(error_of([&] { (void)read_line(1); }), 62);
    EXPECT_TRUE(at_end(1));
    close_channel(1);
    return lines;
  }

  TempDir dir_;
};

using Lines = std::vector<std::string>;

// A CR that is the last byte of one input block, with its LF first in the next one.
std::string line_end_across_blocks() {
  std::string bytes;
  for (int i = 0; i < 6; ++i) bytes += std::string(10000, 'a') + "\r\n";
  bytes += std::string(input_block_size - 1 - bytes.size(), 'b') + "\r\nC";
  return bytes;
}

// Log-like lines over several blocks, so that lines lie on every side of the blocks' edges.
std::string many_short_lines() {
  std::string bytes;
  for (int i = 0; bytes.size() < 3 * input_block_size; ++i)
    bytes += std::string(1 + i % 97, static_cast<char>('a' + i % 26)) + "\r\n";
  return bytes;
}

TEST_F(TextFileTest, ReadLineFollowsTheTextConventions) {
  struct Case {
    std::string name;
    std::string bytes;
    TextInput text;
    Lines want;
  };
  const std::string nul("A\0B\r\n", 5);
  const std::vector<Case> cases = {
      {"last line without line end", "A\r\nB", TextInput::dos, {"A", "B"}},
      {"lone LF is data", "A\nB\r\n", TextInput::dos, {"A\nB"}},
      {"CR CR LF", "A\r\r\nB", TextInput::dos, {"A", "", "B"}},
      {"one LF per CR", "A\r\n\nB", TextInput::dos, {"A", "\nB"}},
      {"Ctrl-Z ends the file", "A\r\n\x1AZZ\r\n", TextInput::dos, {"A"}},
      {"Ctrl-Z inside a line",
       "AB\x1A"
       "C\r\n",
       TextInput::dos,
       {"AB"}},
      {"empty file", "", TextInput::dos, {}},
      {"only a line end", "\r\n", TextInput::dos, {""}},
      {"NUL and control bytes", nul, TextInput::dos, {std::string("A\0B", 3)}},
      {"LF-only file read the DOS way", "A\nB\n", TextInput::dos, {"A\nB\n"}},
      {"LF-only file as Unix text", "A\nB\n", TextInput::accept_unix, {"A", "B"}},
      {"Unix text without final LF", "A\nB", TextInput::accept_unix, {"A", "B"}},
      {"Unix empty line", "A\n\nB\n", TextInput::accept_unix, {"A", "", "B"}},
      {"Unix text with Ctrl-Z", "A\n\x1A\nB\n", TextInput::accept_unix, {"A"}},
      {"any CR means DOS rules", "A\nB\r\nC\n", TextInput::accept_unix, {"A\nB", "C\n"}},
      {"CR LF split over blocks",
       line_end_across_blocks(),
       TextInput::dos,
       {std::string(10000, 'a'), std::string(10000, 'a'), std::string(10000, 'a'),
        std::string(10000, 'a'), std::string(10000, 'a'), std::string(10000, 'a'),
        std::string(5523, 'b'), "C"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(all_lines(file("in.txt", c.bytes), c.text), c.want);
  }
}

TEST_F(TextFileTest, TheChannelTellsWhetherItReadsUnixText) {
  struct Case {
    std::string bytes;
    TextInput text;
    bool want;
  };
  for (const Case& c :
       {Case{"A\nB\n", TextInput::accept_unix, true},
        Case{"A\r\nB\n", TextInput::accept_unix, false}, Case{"A\nB\n", TextInput::dos, false},
        Case{"", TextInput::accept_unix, true}}) {
    open_input(1, file("in.txt", c.bytes), c.text);
    EXPECT_EQ(reads_unix_text(1), c.want) << c.bytes;
    close_channel(1);
  }
}

TEST_F(TextFileTest, LongLinesUpToTheTextLimit) {
  const std::string longest(max_text_length, 'x');
  const std::string name =
      file("long.txt", longest + "\r\n" + longest + "y\r\nnext\r\n" + std::string(100000, 'z'));
  open_input(1, name);
  EXPECT_EQ(read_line(1), longest);
  EXPECT_EQ(error_of([] { (void)read_line(1); }), 15);
  EXPECT_EQ(read_line(1), "next");  // the overlong line is skipped, not read again
  EXPECT_EQ(error_of([] { (void)read_line(1); }), 15);
  EXPECT_TRUE(at_end(1));
}

TEST_F(TextFileTest, ReadNumberTakesOneFieldAndItsDelimiter) {
  struct Case {
    std::string name;
    std::string bytes;
    TextInput text;
    std::vector<Number> numbers;
    std::optional<std::string> rest;  // the next line, or nullopt when at_end
  };
  const std::vector<Case> cases = {
      {"blanks and exponent", "  -12.5E1\r\nX", TextInput::dos, {-125}, "X"},
      {"comma", "7,8\r\n", TextInput::dos, {7, 8}, std::nullopt},
      {"tab dropped", "1\t2\r", TextInput::dos, {12}, std::nullopt},
      {"no number", "abc\r\n", TextInput::dos, {0}, std::nullopt},
      {"number and line end", "15\r\nnext", TextInput::dos, {15}, "next"},
      {"word after a blank", "60 min\r\nnext", TextInput::dos, {60}, "min"},
      {"blanks and tabs before the line end", "45  \t \r\nL20", TextInput::dos, {45}, "L20"},
      {"blank then comma", "45 ,X", TextInput::dos, {45}, "X"},
      {"empty line", "\r\nX", TextInput::dos, {0}, "X"},
      {"LF inside a field is dropped", "45\n20\r\n", TextInput::dos, {4520}, std::nullopt},
      {"Unix lines", "45\n20\nX\n", TextInput::accept_unix, {45, 20}, "X"},
      {"Unix blank before line end", "45 \nX", TextInput::accept_unix, {45}, "X"},
      {"field ends at Ctrl-Z", "12\x1A", TextInput::dos, {12}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open_input(1, file("n.txt", c.bytes), c.text);
    for (const Number want : c.numbers) EXPECT_EQ(read_number(1), want);
    if (c.rest) {
      EXPECT_EQ(read_line(1), *c.rest);
    } else {
      EXPECT_TRUE(at_end(1));
    }
    close_channel(1);
  }
}

TEST_F(TextFileTest, ReadNumberFailsWhenNothingIsLeft) {
  for (const std::string bytes : {"", "   ", "\x1A",
                                  "  \x1A"
                                  "5"}) {
    open_input(1, file("n.txt", bytes));
    EXPECT_EQ(error_of([] { (void)read_number(1); }), 62) << bytes;
    close_channel(1);
  }
}

TEST_F(TextFileTest, ReadNumberFieldEndsAfter255Bytes) {
  const std::string digits(number_field_limit, '1');
  open_input(1, file("n.txt", digits + "2\r\n"));
  EXPECT_EQ(read_number(1), text_to_number(digits));
  EXPECT_EQ(read_number(1), 2);
}

TEST_F(TextFileTest, AppendStartsAtTheFirstCtrlZOfTheLast256Bytes) {
  auto with_ctrl_z_at = [](std::vector<std::size_t> offsets) {
    std::string bytes(300, '.');
    for (const std::size_t offset : offsets) bytes[offset] = '\x1A';
    return bytes;
  };
  struct Case {
    std::string name;
    std::optional<std::string> before;  // nullopt: the file does not exist
    std::string after;
  };
  const std::vector<Case> cases = {
      {"missing file is created", std::nullopt, "XY\r\n"},
      {"plain end", "AB\r\n", "AB\r\nXY\r\n"},
      {"one Ctrl-Z at the end", "AB\r\n\x1A", "AB\r\nXY\r\n"},
      {"never shortened", "AB\r\n\x1A\x1A\x1A\x1A\x1A\x1A", "AB\r\nXY\r\n\x1A\x1A"},
      // A last line without its line end (a writer killed before it, an editor) is ended first,
      // so that the new line never joins it.
      {"last line without its end", "AB", "AB\r\nXY\r\n"},
      {"last line without its end before a Ctrl-Z", "AB\x1A", "AB\r\nXY\r\n"},
      {"a CR ends a line without its LF", "AB\r", "AB\rXY\r\n"},
      {"an LF alone is no line end", "AB\n", "AB\n\r\nXY\r\n"},
      {"Ctrl-Z earlier than the last 256 bytes", with_ctrl_z_at({10}),
       with_ctrl_z_at({10}) + "\r\nXY\r\n"},
      {"Ctrl-Z inside the last 256 bytes", with_ctrl_z_at({100}),
       with_ctrl_z_at({100}).replace(100, 6, "\r\nXY\r\n")},
      {"the first one in the window", with_ctrl_z_at({10, 50, 200}),
       with_ctrl_z_at({10, 50, 200}).replace(50, 6, "\r\nXY\r\n")},
      {"Ctrl-Z first in the window, after a line end", with_ctrl_z_at({44}).replace(42, 2, "\r\n"),
       with_ctrl_z_at({44}).replace(42, 6, "\r\nXY\r\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = dir_ / "log.txt";
    std::filesystem::remove(name);
    if (c.before) write_file(name, *c.before);
    open_append(3, name);
    write_text(3, "XY");
    end_line(3);
    close_channel(3);
    EXPECT_EQ(read_file(name), c.after);
  }
}

// Appends the writer's `lines` lines as a door appends to the call log, each in two writes.
[[noreturn]] void append_lines(const std::string& name, AppendLock lock, int writer, int lines) {
  reset_process_frame();
  // A per-line channel stays open; the other kind is opened for each line, as a door does.
  if (lock == AppendLock::per_line) open_append(3, name, lock);
  for (int i = 0; i < lines; ++i) {
    const std::string line = "writer" + std::to_string(writer) + "-" + std::to_string(i);
    if (lock == AppendLock::while_open) open_append(3, name, lock);
    write_text(3, line.substr(0, 4));
    write_text(3, line.substr(4));
    end_line(3);
    if (lock == AppendLock::while_open) close_channel(3);
  }
  close_channel(3);
  ::_exit(0);
}

// A writer that holds the lock while its channel is open stands inside its line until every
// other writer, appending as `lock` says, stands waiting for the lock; then all go on. Its line
// comes first, and every line is whole, once.
void expect_waiting_appends_whole(const std::string& name, AppendLock lock) {
  constexpr int writers = 8;
  constexpr int lines_each = 150;
  int ready[2], go[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  const pid_t first = ::fork();
  if (first == 0) {
    reset_process_frame();
    ::close(ready[0]);
    ::close(go[1]);
    open_append(3, name, AppendLock::while_open);
    write_text(3, "held");
    ::close(ready[1]);  // the line is begun, under the lock
    char byte;
    if (::read(go[0], &byte, 1) != 1) ::_exit(1);
    write_text(3, "-line");
    end_line(3);
    close_channel(3);
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(go[0]);
  char byte;
  while (::read(ready[0], &byte, 1) > 0) {
  }
  std::vector<pid_t> children;
  for (int w = 0; w < writers; ++w) {
    const pid_t pid = ::fork();
    if (pid == 0) append_lines(name, lock, w, lines_each);
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    while (!testing::stands_in_lock_wait(pid)) {
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        ADD_FAILURE() << "a writer ended without waiting for the lock held";
        break;
      }
      sched_yield();
    }
  }
  EXPECT_EQ(::write(go[1], "g", 1), 1);  // a byte: the writers forked since hold this end too
  ::close(go[1]);
  children.push_back(first);
  for (const pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::multiset<std::string> seen;
  open_input(1, name);
  EXPECT_EQ(read_line(1), "held-line");
  while (!at_end(1)) seen.insert(read_line(1));
  close_channel(1);
  std::multiset<std::string> want;
  for (int w = 0; w < writers; ++w) {
    for (int i = 0; i < lines_each; ++i)
      want.insert("writer" + std::to_string(w) + "-" + std::to_string(i));
  }
  EXPECT_EQ(seen, want);
}

TEST_F(TextFileTest, AReaderGoesBackToSeeWhatAWriterAddedSince) {
  const std::string name = file("PLOVEN.DAT", "111\r\n22");
  open_input(2, name);
  EXPECT_EQ(read_line(2), "111");
  const std::uint64_t tail = input_offset(2);
  EXPECT_EQ(tail, 5u);
  EXPECT_EQ(read_line(2), "22");
  EXPECT_TRUE(at_end(2));

  write_file(name, "111\r\n2233\r\n4\x1A");
  seek_input(2, tail);
  EXPECT_EQ(read_line(2), "2233");
  EXPECT_EQ(read_line(2), "4");
  EXPECT_TRUE(at_end(2));
  EXPECT_EQ(input_offset(2), 12u);  // at the Ctrl-Z
}

// What a loop of at_end and read_line finds: the reference for search_lines.
LineSearch search_line_by_line(std::int16_t channel, std::string_view wanted) {
  LineSearch search;
  while (loop_test([&] { return !at_end(channel); })) {
    step([&] {
      const Text line = read_line(channel);
      search.any_line = true;
      search.last_line = line;
      if (line == wanted) search.found = true;
    });
  }
  return search;
}

// Lines from a small set, so that the wanted one turns up, joined with every kind of line end,
// long enough to cross several input blocks.
std::string random_text(std::mt19937& random, bool unix_text) {
  static const std::vector<std::string> pieces = {"55",  "5",    "555",  "",           "x55",
                                                  "55x", "\n55", "55\n", "1234567890", "55 "};
  static const std::vector<std::string> dos_ends = {"\r\n", "\r", "\r\r\n", "\r\n\n"};
  std::string text;
  const std::size_t size = std::uniform_int_distribution<std::size_t>(0, 150'000)(random);
  while (text.size() < size) {
    text += pieces[random() % pieces.size()];
    if (random() % 5000 == 0) text += std::string(max_text_length + random() % 3, '5');
    text += unix_text ? "\n" : dos_ends[random() % dos_ends.size()];
  }
  if (random() % 4 == 0) text.resize(random() % (text.size() + 1));  // cut anywhere
  if (unix_text) std::erase(text, '\r');
  if (random() % 6 == 0) text.insert(random() % (text.size() + 1), "\x1A");
  return text;
}

TEST_F(TextFileTest, SearchLinesFindsWhatReadingLineByLineFinds) {
  std::mt19937 random(1996);
  for (int round = 0; round < 80; ++round) {
    const bool unix_text = round % 3 == 0;
    const TextInput mode = unix_text ? TextInput::accept_unix : TextInput::dos;
    const std::string text = random_text(random, unix_text);
    const std::string name = file("register.dat", text);
    for (const std::string wanted : {"55", "5", "", "55 ", "x", "5\r5", "\n55"}) {
      SCOPED_TRACE("round " + std::to_string(round) + ", wanted '" + wanted + "'");
      open_input(1, name, mode);
      const LineSearch want = search_line_by_line(1, wanted);
      close_channel(1);
      open_input(1, name, mode);
      const LineSearch got = search_lines(1, wanted);
      EXPECT_TRUE(at_end(1));
      close_channel(1);
      EXPECT_EQ(got.found, want.found);
      EXPECT_EQ(got.any_line, want.any_line);
      EXPECT_EQ(got.last_line, want.last_line);
    }
  }
}

TEST_F(TextFileTest, SearchLinesAtABlockEdge) {
  // A CR that ends the first input block, and a match right behind its LF in the next one.
  std::string filler = line_end_across_blocks();  // its CR LF straddles the block edge
  filler.pop_back();
  for (const std::string& tail : {std::string("55\r\n"), std::string("\n55\r\n")}) {
    open_input(1, file("register.dat", filler + tail));
    const LineSearch search = search_lines(1, "55");
    EXPECT_EQ(search.found, tail == "55\r\n") << tail;
    close_channel(1);
  }
}

// The LF that a CR takes with it begins no line: a wanted line that starts with LF is only
// found as a line that holds that LF as data.
TEST_F(TextFileTest, SearchLinesTakesNoLineFromTheLfOfALineEnd) {
  struct Case {
    std::string bytes;
    std::string wanted;
    bool found;
  };
  const Case cases[] = {
      {"A\r\nB\r\n", "\nB", false},      // only the LF of A's line end stands before B
      {"A\r\r\nB\r\n", "\nB", false},    // the same after an empty line
      {"A\r\n\nB\r\n", "\n\nB", false},  // one LF of data, not two
      {"A\r\n\nB\r\n", "\nB", true},     // an LF of data starts the line
      {"\nB\r\n", "\nB", true},          // also as the first line of the file
      // The wanted bytes first stand at the LF of the line end, then as the line after it.
      {"A\r\n\n\n\r\n", "\n\n", true},
  };
  for (const Case& c : cases) {
    open_input(1, file("register.dat", c.bytes));
    EXPECT_EQ(search_lines(1, c.wanted).found, c.found) << ::testing::PrintToString(c.bytes);
    close_channel(1);
  }
}

TEST_F(TextFileTest, AppendsThatWaitForALineBegunLoseNoLine) {
  for (const AppendLock lock : {AppendLock::while_open, AppendLock::per_line}) {
    SCOPED_TRACE(lock == AppendLock::per_line ? "lock per line" : "lock while open");
    const std::string name = dir_ / (lock == AppendLock::per_line ? "a.dat" : "b.dat");
    expect_waiting_appends_whole(name, lock);
  }
}

TEST_F(TextFileTest, ALinePerLineLockLetsOtherWritersInBetweenLines) {
  const std::string name = file("PLOVEN.DAT", "1\r\n\x1A");
  open_append(3, name, AppendLock::per_line);
  write_text(3, "2");
  end_line(3);
  const auto other = testing::run_in_child([&] {
    reset_process_frame();
    open_append(4, name);  // would wait and fail with 70 if the line's lock were still held
    write_text(4, "3");
    end_line(4);
    close_channel(4);
    std::_Exit(0);
  });
  EXPECT_EQ(other.exit_code, 0);
  write_text(3, "4");
  end_line(3);
  close_channel(3);
  EXPECT_EQ(read_file(name), "1\r\n2\r\n3\r\n4\r\n");
}

// A write past the file-size limit fails as on a full disk (EFBIG, with SIGXFSZ ignored), so a
// limit just short of a line's end makes the line fail part way.
TEST_F(TextFileTest, AnAppendLineGoesInWholeOrNotAtAll) {
  const auto line = [](std::vector<std::string> parts, bool end = true) {
    return [parts, end] {
      std::string errors;
      for (const std::string& part : parts)
        errors += std::to_string(error_of([&] { write_text(3, part); })) + " ";
      if (end) errors += std::to_string(error_of([] { end_line(3); })) + " ";
      return errors;
    };
  };
  const auto lines = [](std::vector<std::function<std::string()>> each) {
    return [each] {
      std::string errors;
      for (const auto& one : each) errors += one();
      return errors;
    };
  };
  struct Row {
    std::string name;
    std::string before;
    rlim_t limit;
    std::function<std::string()> writes;
    std::string after;
    std::string errors;
  };
  const std::vector<Row> rows = {
      // The parts of a line reach the file in one write at its end_line, which reports a failure.
      {"fits to the last byte", "AB\r\n", 10, line({"XY", "ZW"}), "AB\r\nXYZW\r\n", "0 0 0 "},
      {"cut in its first part", "AB\r\n", 6, line({"XYZ", "W"}), "AB\r\n", "0 0 61 "},
      {"cut in its second part", "AB\r\n", 7, line({"XY", "ZW"}), "AB\r\n", "0 0 61 "},
      {"CR written, LF not", "AB\r\n", 9, line({"XY", "ZW"}), "AB\r\n", "0 0 61 "},
      {"the next line goes in", "AB\r\n", 9, lines({line({"XY", "ZW"}), line({"Q"})}),
       "AB\r\nQ\r\n", "0 0 61 0 0 "},
      {"overwritten Ctrl-Z comes back", "AB\r\n\x1A\x1A", 6, line({"XYZ"}), "AB\r\n\x1A\x1A",
       "0 61 "},
      {"line end put before it taken back too", "AB\x1A\x1A", 4, line({"XYZ"}), "AB\x1A\x1A",
       "0 61 "},
      {"left without its end at the close", "AB\r\n", 100, line({"XY"}, false), "AB\r\n", "0 "},
      {"left without its end after a whole line", "AB\r\n\x1A", 100,
       lines({line({"XY"}), line({"Q"}, false)}), "AB\r\nXY\r\n", "0 0 0 "},
  };
  for (const AppendLock lock : {AppendLock::while_open, AppendLock::per_line}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name + (lock == AppendLock::per_line ? ", per line" : ", while open"));
      const std::string name = file("PLOVEN.DAT", row.before);
      const auto child = testing::run_in_child([&] {
        reset_process_frame();
        continue_on_error();
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{row.limit, row.limit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        open_append(3, name, lock);
        const std::string errors = row.writes();
        close_channel(3);
        std::fputs(errors.c_str(), stderr);
        std::_Exit(0);
      });
      EXPECT_EQ(child.exit_code, 0);
      EXPECT_EQ(child.console, row.errors);
      EXPECT_EQ(read_file(name), row.after);
    }
  }
}

// A rewrite's scratch file: a new file of its own name, never one that was there; it replaces
// its target whole, or is discarded. Only the scratch files of runs that have ended are swept.
TEST_F(TextFileTest, ScratchFilesAreNewReplaceWholeAndOnlyLeftoversAreSwept) {
  const std::string node = dir_ / "NODE1";
  std::filesystem::create_directory(node);
  write_file(dir_.path() / "NODE1/DOOR.SYS", "old\r\n");
  write_file(dir_.path() / "NODE1/PLOVCHK.TMP", "left by a killed run");
  write_file(dir_.path() / "NODE1/PLOV0A0.TMP", "left by another");
  write_file(dir_.path() / "NODE1/PLOVERS.DAT", "not a scratch file");
  const std::string prefix = node + "/";

  const Text live = open_scratch_output(4, prefix, "PLOV", ".TMP");
  EXPECT_TRUE(live.starts_with(prefix + "PLOV") && live.ends_with(".TMP")) << live;
  EXPECT_EQ(live.size(), prefix.size() + 11);
  const Text other = open_scratch_output(5, prefix, "PLOV", ".TMP");
  EXPECT_NE(live, other);

  delete_abandoned_scratch(prefix, "PLOV", ".TMP");
  std::set<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(node))
    left.insert(entry.path().string());
  EXPECT_EQ(left,
            (std::set<std::string>{live, other, prefix + "DOOR.SYS", prefix + "PLOVERS.DAT"}));

  write_text(4, "new");
  end_line(4);
  replace_file(4, prefix + "DOOR.SYS");
  EXPECT_EQ(read_file(prefix + "DOOR.SYS"), "new\r\n");
  EXPECT_FALSE(std::filesystem::exists(live));
  EXPECT_EQ(error_of([] { write_text(4, "x"); }), 52) << "the replace closes the channel";

  write_text(5, "half");
  discard_scratch(5);
  EXPECT_FALSE(std::filesystem::exists(other));
  EXPECT_EQ(error_of([] { discard_scratch(5); }), 0) << "a closed channel is nothing to discard";
  EXPECT_EQ(read_file(prefix + "DOOR.SYS"), "new\r\n");

  // A directory whose name holds a NUL would be cut to another name by the host.
  EXPECT_EQ(
      error_of([&] { open_scratch_output(6, prefix + std::string("X\0", 2), "PLOV", ".TMP"); }),
      64);
}

// A name longer than an open uses would be cut to another file's name.
TEST_F(TextFileTest, WritingOpensRefuseANameTheyWouldCut) {
  // `existing` has the 255 bytes an open uses; `longer` is cut to it.
  const std::string top = dir_.path().string();
  const std::filesystem::path deep = dir_.path() / std::string(255 - 11 - top.size() - 1, 'D');
  const std::string existing = (deep / "PLOVEN.DAT").string();
  ASSERT_EQ(existing.size(), 255u);
  const std::string longer = existing + "X";
  const std::string new_name = (deep / std::string(255 - deep.string().size(), 'N')).string();
  write_file(existing, "found\r\n");
  EXPECT_EQ(error_of([&] { open_output(2, longer); }), 64);
  EXPECT_EQ(error_of([&] { open_append(3, longer); }), 64);
  EXPECT_EQ(error_of([&] { open_record_file(4, longer, 42); }), 64);
  EXPECT_EQ(error_of([&] { open_output(2, new_name); }), 64);
  EXPECT_EQ(read_file(existing), "found\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(deep), {}), 1);
  EXPECT_TRUE(process_frame().channels.open.empty());
  // Reading goes by the cut name, as before.
  open_input(1, longer);
  EXPECT_EQ(read_line(1), "found");
  close_channel(1);
}

// An output open does not cut a file that another channel has open, under any name: that
// channel goes on over the whole file.
TEST_F(TextFileTest, OutputRefusesAFileAnotherChannelHasOpen) {
  const std::string name = file("DOOR.SYS", "A\r\nB\r\n");
  const std::string names[] = {name, dir_.path().string() + "/door.sys",
                               name + std::string("\0PLOVCHK.TMP", 12)};
  open_input(1, name);
  for (const std::string& same : names) {
    EXPECT_EQ(error_of([&] { open_output(2, same); }), 70) << ::testing::PrintToString(same);
  }
  EXPECT_EQ(read_line(1), "A");
  EXPECT_EQ(read_line(1), "B");
  EXPECT_TRUE(at_end(1));
  close_channel(1);
  open_append(3, name);
  EXPECT_EQ(error_of([&] { open_output(2, name); }), 70);
  close_channel(3);
  EXPECT_EQ(read_file(name), "A\r\nB\r\n");
  open_output(2, name);  // no other channel has it open now
  close_channel(2);
  EXPECT_EQ(read_file(name), "");
}

TEST_F(TextFileTest, OutputStartsEmptyAndEndsAtItsLastWrite) {
  const std::string name = file("out.txt", std::string(1000, 'x'));
  open_output(2, name);
  close_channel(2);
  EXPECT_EQ(read_file(name), "");
  open_output(2, name, LineEnd::unix);
  write_text(2, "A");
  end_line(2);
  write_text(2, "");
  close_channel(2);
  EXPECT_EQ(read_file(name), "A\n");
}

TEST_F(TextFileTest, WriteLineIsWriteTextAndEndLine) {
  struct Case {
    const char* name;
    LineEnd line_end;
    std::string want;
  };
  for (const Case& c : {Case{"DOS line ends", LineEnd::dos, "A\r\n\r\nBC\r\n"},
                        Case{"Unix line ends", LineEnd::unix, "A\n\nBC\n"}}) {
    SCOPED_TRACE(c.name);
    const std::string name = file("out.txt", "");
    open_output(2, name, c.line_end);
    write_line(2, "A");
    write_line(2, "");
    write_text(2, "B");
    write_line(2, "C");
    close_channel(2);
    EXPECT_EQ(read_file(name), c.want);
  }
  const std::string name = file("log.txt", "X");
  open_append(3, name, AppendLock::per_line);
  write_line(3, "A");
  close_channel(3);
  EXPECT_EQ(read_file(name), "X\r\nA\r\n");
}

// Each line with where it starts and where the next one starts, as input_offset tells them.
TEST_F(TextFileTest, ThePlacedLinesAreTheLinesWhereTheyLie) {
  struct Case {
    const char* name;
    std::string bytes;
    TextInput text;
  };
  const std::vector<Case> cases = {
      {"DOS lines, the last without its end", "AB\r\n\r\nC\rD\r\nE", TextInput::dos},
      {"a CR alone at the end", "AB\r\nC\r", TextInput::dos},
      {"Ctrl-Z", "AB\r\nC\x1a\r\nD\r\n", TextInput::dos},
      {"Unix lines", "AB\n\nC", TextInput::accept_unix},
      {"a line end across blocks", line_end_across_blocks(), TextInput::dos},
      {"many short lines across blocks", many_short_lines(), TextInput::dos},
      {"a line as long as a text can be", std::string(16366, 'x') + "\r\nY\r\n", TextInput::dos},
      {"LF alone, CR LF LF", "A\nB\r\n\nC\r\n", TextInput::dos},
      {"nothing", "", TextInput::dos},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = file("in.txt", c.bytes);
    struct Seen {
      std::string text;
      std::uint64_t start, end;
      bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> want;
    open_input(1, name, c.text);
    while (!at_end(1)) {
      const std::uint64_t start = input_offset(1);
      const Text line = read_line(1);
      want.push_back({line, start, input_offset(1)});
    }
    close_channel(1);
    std::vector<Seen> got;
    open_input(1, name, c.text);
    PlacedLineReader reader(1);
    Text storage;
    while (const std::optional<PlacedLine> line = reader.next(storage))
      got.push_back({std::string(line->text), line->start, line->end});
    close_channel(1);
    EXPECT_TRUE(got == want) << got.size() << " lines, not " << want.size();

    // The lines of each block taken at once, and the others one by one, as a reader of many
    // lines takes them.
    got.clear();
    open_input(1, name, c.text);
    PlacedLineReader block_reader(1);
    while (true) {
      std::uint64_t at = input_offset(1);
      block_reader.take_buffered_lines([&](const PlacedLine& line) {
        got.push_back({std::string(line.text), line.start, line.end});
        EXPECT_EQ(line.start, at);
        at = line.end;
      });
      ASSERT_EQ(input_offset(1), at);
      const std::optional<PlacedLine> line = block_reader.next(storage);
      if (!line) break;
      got.push_back({std::string(line->text), line->start, line->end});
    }
    close_channel(1);
    EXPECT_TRUE(got == want) << got.size() << " lines, not " << want.size();
  }
}

// A line too long for a text, where the lines before it are taken a block at a time: those are
// taken, and the next read fails on it.
TEST_F(TextFileTest, BlockLinesStopBeforeALineTooLong) {
  open_input(1, file("in.txt", "A\r\nB\r\n" + std::string(16367, 'x') + "\r\nY\r\n"));
  PlacedLineReader reader(1);
  std::vector<std::string> taken;
  reader.take_buffered_lines([&](const PlacedLine& line) { taken.emplace_back(line.text); });
  EXPECT_EQ(taken, (std::vector<std::string>{"A", "B"}));
  Text storage;
  EXPECT_EQ(error_of([&] { reader.next(storage); }), 15);
  close_channel(1);
}

// The first block is read once, for its lines and to look for a CR; the rest of a longer file
// is looked through only while no CR has turned up.
TEST_F(TextFileTest, ACrAnywhereInTheFileMakesItDosText) {
  struct Case {
    const char* name;
    std::string bytes;
    bool unix_text;
  };
  // LF-ended lines that fill a block but for two bytes.
  std::string block;
  while (block.size() + 1002 <= input_block_size) block += std::string(999, 'a') + "\n";
  block += std::string(input_block_size - 2 - block.size(), 'a');
  const std::vector<Case> cases = {
      {"a whole block without a CR", "a\n" + block, true},
      {"a CR in the first block", "a\r" + block, false},
      {"a CR only after the first block", "a\n" + block + "bbbb\r\n", false},
      {"a CR only after a Ctrl-Z", "a\x1a" + block + "\r\n", false},
      {"blocks and more without a CR", "a\n" + block + "\n" + block + "\n" + block, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open_input(1, file("in.txt", c.bytes), TextInput::accept_unix);
    EXPECT_EQ(reads_unix_text(1), c.unix_text);
    // Each starts with a line "a" (in DOS text, an LF is data: there the first line runs to the
    // first CR, too far to read for one case).
    if (c.unix_text || c.bytes[1] != '\n') {
      EXPECT_EQ(read_line(1), "a");
    }
    close_channel(1);
  }
}

TEST_F(TextFileTest, DosNamesFindHostFilesInAnyCase) {
  write_file(dir_.path() / "nwork" / "doors.tmp", "found\r\n");
  const std::string dos_name = dir_.path().string() + "\\NWORK\\DOORS.TMP";
  open_input(1, dos_name);
  EXPECT_EQ(read_line(1), "found");
  close_channel(1);

  open_output(2, dir_.path().string() + "/nwork/New.Txt");
  close_channel(2);
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "nwork" / "New.Txt"));
}

TEST_F(TextFileTest, OperationErrors) {
  const std::string existing = file("exists.txt", "x\r\n");
  const std::string missing = dir_ / "missing.txt";
  std::filesystem::create_directory(dir_.path() / "subdir");
  struct Case {
    std::string name;
    std::function<void()> body;
    std::int16_t want;
    std::size_t left_open = 0;  // channels the row opened that stay open after the error
  };
  const std::vector<Case> cases = {
      {"input file missing", [&] { open_input(1, missing); }, 53, 0},
      {"directory on the way missing", [&] { open_input(1, dir_ / "no/such.txt"); }, 76},
      {"create in a missing directory", [&] { open_output(1, dir_ / "no/such.txt"); }, 76},
      {"a directory", [&] { open_input(1, dir_ / "subdir"); }, 75},
      {"empty name", [&] { open_input(1, ""); }, 64},
      {"wildcard", [&] { open_output(1, dir_ / "*.txt"); }, 64},
      {"question mark", [&] { open_append(1, dir_ / "a?.txt"); }, 64},
      {"drive prefix", [&] { open_output(1, "C:\\PLOVEN.TMP"); }, 76},
      {"record length 0", [&] { open_record_file(1, existing, 0); }, 5},
      {"number already open",
       [&] {
         open_input(4, existing);
         open_input(4, existing);
       },
       55, 1},
      {"append to a device", [&] { open_append(1, "/dev/null"); }, 54},
      {"read a closed channel", [] { (void)read_line(9); }, 52},
      {"number from a closed channel", [] { (void)read_number(9); }, 52},
      {"write a closed channel", [] { write_text(9, "x"); }, 52},
      {"read an output channel",
       [&] {
         open_output(5, dir_ / "o.txt");
         (void)read_line(5);
       },
       54, 1},
      {"at_end of an output channel",
       [&] {
         open_output(5, dir_ / "o.txt");
         (void)at_end(5);
       },
       54, 1},
      {"write an input channel",
       [&] {
         open_input(6, existing);
         end_line(6);
       },
       54, 1},
      {"record read of a text channel",
       [&] {
         open_input(6, existing);
         std::uint8_t buffer[4];
         read_record(6, 1, buffer);
       },
       54, 1},
      {"short write to a device",
       [] {
         // The console device is standard error, here a device that takes no byte.
         const int saved = ::dup(2);
         const int full = ::open("/dev/full", O_WRONLY);
         ::dup2(full, 2);
         open_output(7, "SCRN:");
         ::dup2(saved, 2);
         ::close(full);
         ::close(saved);
         write_text(7, "x");
       },
       57, 1},
  };
  // Each row on a frame of its own: no channel left by an earlier row.
  for (const Case& c : cases) {
    reset_process_frame();
    continue_on_error();
    EXPECT_EQ(error_of(c.body), c.want) << c.name;
    EXPECT_EQ(process_frame().channels.open.size(), c.left_open) << c.name;
  }
  EXPECT_FALSE(std::filesystem::exists("C:\\PLOVEN.TMP"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "no"));
}

TEST_F(TextFileTest, RenameNeverReplacesAndReportsItsErrors) {
  const std::string old_name = file("DOOR.SYS", "old\r\n");
  const std::string taken = file("DOOR.BAK", "stale\r\n");
  struct Case {
    std::string name;
    std::string from, to;
    std::int16_t want;
  };
  const std::vector<Case> cases = {
      {"new name exists", old_name, taken, 58},
      {"new name exists in another case", old_name, dir_ / "door.bak", 58},
      {"old name missing", dir_ / "NONE.SYS", dir_ / "X.SYS", 53},
      {"new name too long", old_name, dir_ / std::string(128, 'n'), 64},
      {"wildcard", old_name, dir_ / "*.BAK", 64},
      {"new directory missing", old_name, dir_ / "no/X.SYS", 76},
  };
  for (const Case& c : cases)
    EXPECT_EQ(error_of([&] { rename_file(c.from, c.to); }), c.want) << c.name;
  EXPECT_EQ(read_file(old_name), "old\r\n");
  EXPECT_EQ(read_file(taken), "stale\r\n");

  rename_file(dir_ / "door.sys", dir_ / "DOOR.OLD");
  EXPECT_EQ(read_file(dir_ / "DOOR.OLD"), "old\r\n");
  EXPECT_FALSE(std::filesystem::exists(old_name));
}

TEST_F(TextFileTest, DeleteRemovesMatchesAndReportsItsErrors) {
  file("a.bak", "");
  file("B.BAK", "");
  file("c.sys", "");
  file("sub/one", "");
  file("sub/two.txt", "");
  const std::string locked = file("locked.bak", "");
  ::chmod(locked.c_str(), 0444);

  EXPECT_EQ(error_of([] { delete_file(""); }), 5);
  EXPECT_EQ(error_of([&] { delete_file(dir_ / "none.bak"); }), 53);
  EXPECT_EQ(error_of([&] { delete_file(dir_ / "nodir/x.bak"); }), 76);
  EXPECT_EQ(error_of([&] { delete_file(dir_ / "LOCKED.BAK"); }), 75);

  delete_file(dir_ / "?.BAK");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "a.bak"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "B.BAK"));
  EXPECT_TRUE(std::filesystem::exists(locked));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "c.sys"));

  delete_file(dir_.path().string() + "\\SUB\\");
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path() / "sub"));
}

TEST_F(TextFileTest, RecordReads) {
  std::string bytes(50, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i + 1);
  const std::string name = file("DOORS.TMP", bytes);
  open_record_file(1, name, 20);

  std::vector<std::uint8_t> buffer(20, 0xEE);
  EXPECT_EQ(error_of([&] { read_record(1, 0, buffer); }), 63);
  EXPECT_EQ(error_of([&] { read_record(1, -1, buffer); }), 63);
  EXPECT_EQ(error_of([&] { read_record(1, 300'000'000, buffer); }), 63);
  std::vector<std::uint8_t> too_big(21, 0xEE);
  EXPECT_EQ(error_of([&] { read_record(1, 1, too_big); }), 59);
  EXPECT_EQ(too_big, std::vector<std::uint8_t>(21, 0xEE));
  EXPECT_EQ(buffer, std::vector<std::uint8_t>(20, 0xEE));

  read_record(1, 2, buffer);
  EXPECT_EQ(buffer[0], 21);
  EXPECT_EQ(buffer[19], 40);
  EXPECT_FALSE(at_end(1));

  read_record(1, 3, buffer);  // bytes 41 to 50, then zeros
  EXPECT_EQ(buffer[9], 50);
  EXPECT_EQ(buffer[10], 0);
  EXPECT_EQ(buffer[19], 0);
  EXPECT_TRUE(at_end(1));
  close_channel(1);

  const std::string created = dir_ / "new.tmp";
  open_record_file(1, created, 42);
  read_record(1, 1, buffer);
  EXPECT_EQ(buffer, std::vector<std::uint8_t>(20, 0));
  close_channel(1);
  EXPECT_EQ(std::filesystem::file_size(created), 0u);
}

}  // namespace
}  // namespace ploven
