// The channel operations of a reader and writer of many lines: lines read in place, the Ctrl-Z
// that ends a reading, and appended lines gathered into one write under one hold of the lock.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "support/channels/textfile.h"
#include "support/host/host.h"
#include "support/run/process_frame.h"
#include "test_support.h"

namespace ploven {
namespace {

using testing::error_of;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Runs the text channel operations on a real file in a temporary directory and compares the bytes,
// positions and error numbers that result. The batch tests open an append channel, begin a batch,
// hand it lines through BatchLines and end it, looking at the file and its lock before and after.
// Child processes are used where a second process must try the lock or where a process-wide limit
// has to be set.
class AppendBatchTest : public ::testing::Test {
 protected:
  // The reset clears what an earlier test left, and the error mode is set after it so that the
  // reset cannot undo it.
  void SetUp() override {
    reset_process_frame();
    continue_on_error();
  }
  // The last test here ends with channels still open and leaves them to this reset.
  void TearDown() override { reset_process_frame(); }

  // Declared before name_, whose initializer uses it.
  TempDir dir_;
  const std::string name_ = dir_ / "PLOVEN.DAT";
};

// Whether another process finds the file's append lock free, without waiting for it.
bool lock_is_free(const std::string& name) {
  // The child tries the lock with a wait of zero, so a held lock gives exit code 1 at once. Code 2
  // means the file could not be opened; that fails the check below instead of passing for a held
  // lock.
  const auto child = testing::run_in_child([&] {
    host::File file;
    if (host::open_existing(name, host::Access::read_write, host::Share::compatibility, file) !=
        DosError::none)
      std::_Exit(2);
    std::_Exit(host::lock_file(file, std::chrono::milliseconds(0)) == DosError::none ? 0 : 1);
  });
  EXPECT_TRUE(child.exit_code == 0 || child.exit_code == 1) << child.exit_code;
  return child.exit_code == 0;
}

// How the lines of a batch reach it: each by write_text and end_line, all given whole to its
// end, or the first ones each by itself and the rest given whole.
enum class GivenWhole { none, all, all_but_the_first };
constexpr GivenWhole kWaysIn[] = {GivenWhole::none, GivenWhole::all, GivenWhole::all_but_the_first};

// Puts `lines` into the batch under way on `channel` in the way `way` says: those each by itself
// at once, the others given whole to `end`, which ends the batch.
struct BatchLines {
  std::string whole;
  // Offsets in whole just past each line's CR LF. Lines A and BC given whole make 3 and 7; with
  // the first one given by itself, whole holds only BC and its line end, and the single offset is
  // 4.
  std::vector<std::size_t> line_ends;
  GivenWhole way;

  BatchLines(std::int16_t channel, const std::vector<std::string>& lines, GivenWhole way)
      : way(way) {
    // The number of leading lines written singly: all of them, one, or none. An empty list with
    // all_but_the_first stays at zero, and the batch then ends with empty bytes and no offsets.
    std::size_t one_by_one = way == GivenWhole::none ? lines.size() : 0;
    if (way == GivenWhole::all_but_the_first && !lines.empty()) one_by_one = 1;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i < one_by_one) {
        write_text(channel, lines[i]);
        end_line(channel);
      } else {
        whole += lines[i] + "\r\n";
        line_ends.push_back(whole.size());
      }
    }
  }
  AppendedBytes end(std::int16_t channel) const {
    // With none, the lines are already in the batch, so the overload without bytes ends it.
    return way == GivenWhole::none ? end_append_batch(channel)
                                   : end_append_batch(channel, whole, line_ends);
  }
};

TEST_F(AppendBatchTest, ReadLineInPlaceGivesWhatReadLineGives) {
  // Adds 12-byte lines until fewer than six bytes of the first block are left, so that the longer
  // line added next starts close to the block's edge.
  std::string spanning;
  while (spanning.size() < input_block_size - 5) spanning += "5551234567\r\n";
  spanning += "0123456789AB\r\nC";  // a line across the blocks' edge, a last line unended
  // The cases cover a lone LF, a CR before the CR LF, empty lines and a Ctrl-Z with bytes after
  // it. The literal with the Ctrl-Z is split because B is a hex digit and would otherwise be taken
  // into the escape.
  const std::vector<std::string> files = {"A\r\nB",
                                          "A\nB\r\n",
                                          "A\r\r\nB\r\n",
                                          "\r\n\r\n",
                                          spanning,
                                          std::string(16366, 'x') + "\r\nY",
                                          "A\r\n\x1a"
                                          "B\r\n"};
  for (const std::string& bytes : files) {
    SCOPED_TRACE(bytes.substr(0, 20));
    write_file(name_, bytes);
    open_input(1, name_);
    open_input(2, name_);
    Text storage;
    // Two channels read the same file in step, so read_line serves as the reference for each line,
    // and the check after the loop shows that both reach the end together. One more read then
    // gives error 62.
    while (!at_end(1)) {
      std::string_view in_place;
      ASSERT_EQ(error_of([&] { in_place = read_line_in_place(1, storage); }), 0);
      ASSERT_EQ(in_place, read_line(2));
    }
    EXPECT_TRUE(at_end(2));
    EXPECT_EQ(error_of([&] { read_line_in_place(1, storage); }), 62);
    close_channel(1);
    close_channel(2);
  }
  // One byte more than the longest line in the cases above: 16366 bytes are read, 16367 give error
  // 15.
  write_file(name_, std::string(16367, 'x') + "\r\nY\r\n");
  open_input(1, name_);
  Text storage;
  EXPECT_EQ(error_of([&] { read_line_in_place(1, storage); }), 15);
  close_channel(1);
}

// at_end is true in every case once the line, if there is one, has been read; only at_ctrl_z tells
// which kind of end it was.
TEST_F(AppendBatchTest, AtCtrlZTellsACtrlZFromTheEndOfTheBytes) {
  struct Case {
    std::string bytes;
    bool at_ctrl_z;
  };
  for (const Case& c :
       {Case{"A\r\n", false},
        Case{"A\r\n\x1a"
             "B\r\n",
             true},
        Case{"A", false}, Case{"A\x1a", true}, Case{"", false}, Case{"\x1a", true}}) {
    SCOPED_TRACE(c.bytes);
    write_file(name_, c.bytes);
    open_input(1, name_);
    // Empty input and input that starts with a Ctrl-Z are at their end right after opening, so
    // there is no line to read first.
    if (!c.bytes.starts_with('\x1a') && !c.bytes.empty()) {
      EXPECT_FALSE(at_ctrl_z(1));
      read_line(1);
    }
    EXPECT_TRUE(at_end(1));
    EXPECT_EQ(at_ctrl_z(1), c.at_ctrl_z);
    close_channel(1);
  }
}

TEST_F(AppendBatchTest, TheLinesOfABatchGoInTogetherAtItsEnd) {
  struct Case {
    const char* name;
    std::string before;
    std::vector<std::string> lines;
    std::string after;
    AppendedBytes appended;
  };
  // The expected pair is where the write starts and how many bytes it has. After an unended X, the
  // write starts at 1 and has 9 bytes: 2 for the missing line end, 3 for A and 4 for BC. Over a
  // Ctrl-Z it starts at the Ctrl-Z's own offset, 3. A batch without lines gives zeros and leaves X
  // unended.
  const std::vector<Case> cases = {
      {"after an ended line", "X\r\n", {"A", "BC"}, "X\r\nA\r\nBC\r\n", {3, 7}},
      {"an unended last line ended first, once", "X", {"A", "BC"}, "X\r\nA\r\nBC\r\n", {1, 9}},
      {"over a Ctrl-Z at the end", "X\r\n\x1a", {"A"}, "X\r\nA\r\n", {3, 3}},
      {"into an empty file", "", {"A"}, "A\r\n", {0, 3}},
      {"no lines, no write", "X", {}, "X", {0, 0}},
  };
  for (const GivenWhole way : kWaysIn) {
    for (const AppendLock lock : {AppendLock::per_line, AppendLock::while_open}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (lock == AppendLock::per_line ? ", per line" : "") +
                     ", way in " + std::to_string(static_cast<int>(way)));
        write_file(name_, c.before);
        open_append(3, name_, lock);
        begin_append_batch(3);
        const BatchLines lines(3, c.lines, way);
        // Before the end the file is unchanged although lines were given, yet the lock is already
        // held, in both lock modes.
        EXPECT_EQ(read_file(name_), c.before);
        EXPECT_EQ(lock_is_free(name_), false);
        const AppendedBytes appended = lines.end(3);
        EXPECT_EQ(read_file(name_), c.after);
        EXPECT_EQ(appended.at, c.appended.at);
        EXPECT_EQ(appended.length, c.appended.length);
        // Ending the batch releases the lock only in per_line mode; with while_open it is still
        // held here.
        EXPECT_EQ(lock_is_free(name_), lock == AppendLock::per_line);
        close_channel(3);
      }
    }
  }
}

// A write past the file-size limit fails as on a full disk (EFBIG, with SIGXFSZ ignored).
TEST_F(AppendBatchTest, ABatchCutShortKeepsItsWholeLines) {
  struct Case {
    const char* name;
    std::string before;
    rlim_t limit;
    std::string after;
    // Text, because it is compared with what the child prints; 0 stands for success.
    std::string error = "61";
  };
  // The limit is the largest size the file may reach. After AB and its line end, 4 bytes, the
  // lines end at 8, 12 and 15. A limit of 14 therefore cuts off the last LF, and the file goes
  // back to 12 bytes; 11 takes it back to 8, and 7 back to 4.
  const std::vector<Case> cases = {
      {"room for all", "AB\r\n", 15, "AB\r\nXY\r\nZW\r\nQ\r\n", "0"},
      {"room for two and a half", "AB\r\n", 14, "AB\r\nXY\r\nZW\r\n"},
      {"room for one and its CR", "AB\r\n", 11, "AB\r\nXY\r\n"},
      {"room for none", "AB\r\n", 7, "AB\r\n"},
      {"the line end put first goes with the first line", "AB", 5, "AB"},
      {"the line end put first stays with the first line", "AB", 8, "AB\r\nXY\r\n"},
      {"overwritten Ctrl-Z bytes come back", "AB\r\n\x1a\x1a", 5, "AB\r\n\x1a\x1a"},
      {"a Ctrl-Z overwritten by a whole line stays so", "AB\r\n\x1a\x1a", 9, "AB\r\nXY\r\n"},
  };
  for (const GivenWhole way : kWaysIn) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", way in " + std::to_string(static_cast<int>(way)));
      write_file(name_, c.before);
      // The size limit and the ignored signal apply to a whole process, so they are set in a child
      // and the test process keeps its own.
      const auto child = testing::run_in_child([&] {
        reset_process_frame();
        continue_on_error();
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{c.limit, c.limit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        open_append(3, name_, AppendLock::per_line);
        begin_append_batch(3);
        const BatchLines lines(3, {"XY", "ZW", "Q"}, way);
        // The failure surfaces at the end of the batch, where the gathered lines are written.
        const int error = error_of([&] { lines.end(3); });
        std::fprintf(stderr, "%d", error);
        std::_Exit(0);
      });
      EXPECT_EQ(child.exit_code, 0);
      EXPECT_EQ(child.console, c.error);
      EXPECT_EQ(read_file(name_), c.after);
    }
  }
}

// Closing the channel drops the gathered line and also releases the lock, so an abandoned batch
// does not block other writers.
TEST_F(AppendBatchTest, ABatchClosedBeforeItsEndWritesNothing) {
  write_file(name_, "X\r\n");
  open_append(3, name_, AppendLock::per_line);
  begin_append_batch(3);
  write_text(3, "A");
  end_line(3);
  close_channel(3);
  EXPECT_EQ(read_file(name_), "X\r\n");
  EXPECT_TRUE(lock_is_free(name_));
}

// Error 52 is for a channel that is not open. Error 54 covers an input or output channel, a second
// begin, and an end without a batch under way, including one right after a batch has ended.
TEST_F(AppendBatchTest, ABatchOnlyOnAnAppendChannelAndOneAtATime) {
  write_file(name_, "X\r\n");
  EXPECT_EQ(error_of([] { begin_append_batch(3); }), 52);
  open_input(1, name_);
  open_output(2, dir_ / "OUT.TXT");
  EXPECT_EQ(error_of([] { begin_append_batch(1); }), 54);
  EXPECT_EQ(error_of([] { begin_append_batch(2); }), 54);
  open_append(3, name_, AppendLock::per_line);
  EXPECT_EQ(error_of([] { end_append_batch(3); }), 54);
  begin_append_batch(3);
  EXPECT_EQ(error_of([] { begin_append_batch(3); }), 54);
  end_append_batch(3);
  EXPECT_EQ(error_of([] { end_append_batch(3); }), 54);
}

}  // namespace
}  // namespace ploven
