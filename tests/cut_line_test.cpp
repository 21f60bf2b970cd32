// The line that an appender killed in the middle of its write may leave at a file's end, cut at
// a page boundary: which last lines count as cut, that readers of the register and the call log
// never see one, and that the next append cuts it off instead of ending it.
#include "support/channels/cut_line.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/channels/textfile.h"
#include "support/run/process_frame.h"
#include "test_support.h"

namespace ploven {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Whole register lines and a last whole line of blanks to fill, then `tail`, `size` bytes in all.
std::string lines_then(std::size_t size, const std::string& tail) {
  std::string bytes;
  while (bytes.size() + 12 + 14 + tail.size() <= size) bytes += "5551234567\r\n";
  if (const std::size_t fill = size - tail.size() - bytes.size(); fill >= 2)
    bytes += std::string(fill - 2, ' ') + "\r\n";
  return bytes + tail;
}

// Numbers with Unix line ends, `size` bytes in all, as an editor on Linux saves a register.
std::string unix_lines(std::size_t size) {
  std::string bytes;
  for (int n = 0; bytes.size() + 11 <= size; ++n) bytes += std::to_string(5550000000 + n) + "\n";
  return bytes + std::string(size - bytes.size() - 1, '5') + "\n";
}

struct CutCase {
  const char* name;
  std::string bytes;
  std::size_t cut;  // the length of the cut line, 0 for none
};

std::vector<CutCase> cut_cases() {
  const std::string longest(16366, '5');
  return {
      {"register line cut at a page", lines_then(4096, "55512"), 5},
      {"call-log line cut at the eighth page", lines_then(8 * 4096, "555-123-4567 \x01 JANE"), 19},
      {"cut between CR and LF", lines_then(4096, "5551234567\r"), 11},
      {"whole lines up to the page", lines_then(4096, ""), 0},
      {"unended line off a page boundary", lines_then(4097, "55512"), 0},
      {"unended line a byte short of a page", lines_then(4095, "55512"), 0},
      {"a file without a CR LF line is never cut", std::string(4096, '5'), 0},
      {"a register saved with LF line ends", unix_lines(4096), 0},
      {"LF-ended lines after CR LF ones", lines_then(4096, "5551234\n5551235\n555"), 0},
      {"the line before it ends with a CR alone", lines_then(4096, "5551234\r555"), 0},
      {"the line before it ends with an LF alone", lines_then(4096, "5551234\n555"), 0},
      {"one whole line, then a cut line", "5551234567\r\n" + std::string(4084, '5'), 4084},
      {"a cut line as long as a line can be", lines_then(20480, longest + "\r"), 16367},
      {"longer than any line a program writes", lines_then(20480, longest + "55"), 0},
      {"no line end in 24 KiB (LF line ends)", std::string(6 * 4096 - 1, 'x') + "\n", 0},
      {"after a Ctrl-Z",
       lines_then(4096,
                  "\x1a"
                  "555"),
       0},
      {"an empty file", "", 0},
  };
}

TEST(CutLine, WhichLastLinesAreCut) {
  for (const CutCase& c : cut_cases()) {
    SCOPED_TRACE(c.name);
    const std::string_view bytes = c.bytes;
    const std::string_view tail =
        bytes.substr(bytes.size() - std::min(bytes.size(), cut_line_tail));
    EXPECT_EQ(cut_line_length(tail, bytes.size()), c.cut);
  }
}

class CutLineFile : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_process_frame();
    continue_on_error();
  }
  void TearDown() override { reset_process_frame(); }

  TempDir dir_;
  const std::string name_ = dir_ / "PLOVEN.DAT";
};

// Every line that read_line gives until at_end.
std::vector<std::string> all_lines(const std::string& name, TextInput mode) {
  std::vector<std::string> lines;
  open_input(1, name, mode);
  while (!at_end(1)) lines.push_back(std::string(read_line(1)));
  close_channel(1);
  return lines;
}

TEST_F(CutLineFile, ReadersOfAppendedLinesNeverSeeIt) {
  // The cut line is the start of a number that a whole line of the register holds too, so a
  // match on it, or a line read from it, would show.
  const std::string bytes = lines_then(4096, "5551234");
  write_file(name_, bytes);
  write_file(dir_ / "WHOLE", bytes.substr(0, 4096 - 7));
  const std::vector<std::string> lines = all_lines(name_, TextInput::dos);
  EXPECT_EQ(lines, all_lines(dir_ / "WHOLE", TextInput::dos));

  open_input(1, name_);
  const LineSearch search = search_lines(1, "5551234");
  close_channel(1);
  EXPECT_FALSE(search.found);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(search.last_line, lines.back());

  // The files that programs do not append to keep an unended last line, whatever their size.
  EXPECT_EQ(all_lines(name_, TextInput::accept_unix).back(), "5551234");
  // Off a page boundary an unended last line is one that an editor left: it is read.
  write_file(name_, lines_then(4097, "5551234"));
  EXPECT_EQ(all_lines(name_, TextInput::dos).back(), "5551234");
}

TEST_F(CutLineFile, AReaderLeavesOutACutLineThatCameWhileItRead) {
  // Three blocks of whole lines, the first read before a killed appender leaves a cut line
  // after the lines that others appended meanwhile.
  const std::string first = lines_then(3 * input_block_size + 100, "");
  write_file(name_, first);
  open_input(1, name_);
  std::vector<std::string> lines;
  while (lines.size() * 12 < input_block_size) lines.push_back(std::string(read_line(1)));
  const std::string grown =
      first + lines_then(3 * input_block_size + 8192 - first.size(), "5551234");
  std::ofstream(name_, std::ios::binary | std::ios::app) << grown.substr(first.size());
  while (!at_end(1)) lines.push_back(std::string(read_line(1)));
  close_channel(1);
  write_file(dir_ / "WHOLE", grown.substr(0, grown.size() - 7));
  EXPECT_EQ(lines, all_lines(dir_ / "WHOLE", TextInput::dos));
}

TEST_F(CutLineFile, TheNextAppendCutsItOffInsteadOfEndingIt) {
  struct AppendCase {
    const char* name;
    std::string before;
    std::string after;  // once 5559876543 is appended
  };
  const AppendCase cases[] = {
      {"cut line at a page", lines_then(4096, "55512"),
       lines_then(4096, "55512").substr(0, 4096 - 5) + "5559876543\r\n"},
      {"cut between CR and LF", lines_then(4096, "5551234567\r"),
       lines_then(4096, "5551234567\r").substr(0, 4096 - 11) + "5559876543\r\n"},
      {"unended line off a page boundary", lines_then(4097, "55512"),
       lines_then(4097, "55512") + "\r\n5559876543\r\n"},
      {"whole lines", lines_then(4096, ""), lines_then(4096, "") + "5559876543\r\n"},
  };
  for (const AppendCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const AppendLock lock : {AppendLock::while_open, AppendLock::per_line}) {
      write_file(name_, c.before);
      open_append(2, name_, lock);
      write_text(2, "5559876543");
      end_line(2);
      close_channel(2);
      EXPECT_EQ(read_file(name_), c.after);
    }
    // A batch of lines goes in the same way.
    write_file(name_, c.before);
    open_append(2, name_, AppendLock::per_line);
    begin_append_batch(2);
    write_text(2, "5559876543");
    end_line(2);
    end_append_batch(2);
    close_channel(2);
    EXPECT_EQ(read_file(name_), c.after);
  }
}

}  // namespace
}  // namespace ploven
