// A file read a block at a time gives the lines that the whole-file splitter gives for the same
// bytes, with their places, wherever the blocks happen to cut them; a line over the bound ends
// the reading there, whatever the file's size.
#include "support/channels/dos_line_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/channels/dos_lines.h"
#include "test_support.h"

namespace ploven {
namespace {

using testing::TempDir;
using testing::write_file;

// Streams a temporary file through stream_dos_lines and records what the callback is given and how
// the reading ended. The first test uses dos_lines on the same bytes as its reference, so texts,
// offsets and end reason are compared, not written out by hand. The other two check a start inside
// the file and the length bound. Texts are copied within the callback; of the recorded lines, only
// places and the ended flag are read later.
struct Read {
  std::vector<StreamedLine> lines;
  std::vector<std::string> texts;
  LineStreamEnd end;
};

Read stream(const std::string& path, std::uint64_t from, std::size_t max_length) {
  host::File file;
  // EXPECT, since ASSERT can only be used in a function that returns void; after a failed open the
  // test is marked failed but runs on.
  EXPECT_EQ(host::open_existing(path, host::Access::read, host::Share::deny_none, file),
            DosError::none);
  Read read;
  read.end = stream_dos_lines(file, from, max_length, [&](const StreamedLine& line) {
    read.lines.push_back(line);
    read.texts.emplace_back(line.text);
  });
  return read;
}

// The cases below place their bytes by this size, so they meet a block's edge only while the
// reader's blocks end at multiples of it.
constexpr std::size_t kBlock = 64 * 1024;

// A filler line whose CR LF ends right at `end` bytes into the file, after `before` bytes.
std::string filler_to(std::size_t before, std::size_t end) {
  return std::string(end - before - 2, 'x') + "\r\n";
}

TEST(DosLineStream, GivesTheLinesOfTheWholeFileSplitterWhereverBlocksCut) {
  struct Case {
    std::string name;
    std::string bytes;
  };
  const std::string head = "555\r\n";
  // Offsets count from 0, with 5 bytes in head. A run of 65536 - 5 - 1 = 65530 puts the CR at
  // 65535, the last byte of the first block, and what follows at 65536. With 4 taken off, the long
  // line's CR LF sits at 65532, AB fills the block, and AB's own CR LF opens the next.
  const std::vector<Case> cases = {
      {"empty", ""},
      {"small", "111\r\n222\r\n333"},
      {"lone LF is data", "111\n222\r\n"},
      {"CR alone ends a line", "111\r222\r\r\n"},
      {"CR LF split by the block's end",
       head + std::string(kBlock - head.size() - 4, 'x') + "\r\n" + "AB\r\nCD\r\n"},
      {"CR the last byte of a block, LF the first of the next",
       head + std::string(kBlock - head.size() - 1, 'y') + "\r\nNEXT\r\n"},
      {"CR the last byte of a block, no LF after it",
       head + std::string(kBlock - head.size() - 1, 'y') + "\rNEXT\r\n"},
      {"a line across three blocks", "A\r\n" + std::string(2 * kBlock + 7, 'z') + "\r\nB"},
      {"many short lines",
       [] {
         std::string bytes;
         for (int n = 0; n < 40000; ++n) bytes += std::to_string(5550000000 + n) + "\r\n";
         return bytes;
       }()},
      {"Ctrl-Z in a later block", filler_to(0, kBlock + 10) + "LAST\r\n\x1aGONE\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file(dir / "LIST", c.bytes);
    // The bound must exceed the longest line here, 2 * kBlock + 7 bytes, or that case would end as
    // too_long.
    const Read read = stream(dir / "LIST", 0, 3 * kBlock);
    const DosLines whole = dos_lines(c.bytes);
    std::vector<std::string> expected;
    for (const DosLine& line : whole.lines) expected.emplace_back(line.text);
    EXPECT_EQ(read.texts, expected);
    for (std::size_t k = 0; k < read.lines.size() && k < whole.lines.size(); ++k) {
      // The splitter's views point into c.bytes, so the pointer difference is the line's offset in
      // the file. A line's bytes include its line end: 111 CR LF at the start gives start 0 and
      // end 5.
      const std::uint64_t start = whole.lines[k].bytes.data() - c.bytes.data();
      EXPECT_EQ(read.lines[k].start, start) << "line " << k + 1;
      EXPECT_EQ(read.lines[k].end, start + whole.lines[k].bytes.size()) << "line " << k + 1;
      EXPECT_EQ(read.lines[k].ended, whole.lines[k].bytes.size() > whole.lines[k].text.size());
    }
    EXPECT_EQ(read.end.reason, whole.after_text.empty() ? LineStreamEnd::Reason::end_of_file
                                                        : LineStreamEnd::Reason::ctrl_z);
    // The reading ends on the Ctrl-Z itself, not past it: in the last case that is 65546 + 6 =
    // 65552, of 65559 bytes.
    EXPECT_EQ(read.end.at, c.bytes.size() - whole.after_text.size());
    EXPECT_EQ(read.end.lines, expected.size());
  }
}

TEST(DosLineStream, StartsWhereItIsTold) {
  TempDir dir;
  write_file(dir / "LIST", "111\r\n222\r\n333\r\n");
  const Read read = stream(dir / "LIST", 5, 100);
  EXPECT_EQ(read.texts, (std::vector<std::string>{"222", "333"}));
  EXPECT_EQ(read.lines.front().start, 5u);
}

TEST(DosLineStream, ALineOverTheBoundEndsTheReadingBeforeIt) {
  struct Case {
    std::string name;
    std::string bytes;
    std::uint64_t lines_before;
    std::uint64_t at;
  };
  const std::size_t bound = 100;
  const std::vector<Case> cases = {
      {"ended, in the first block", "1\r\n" + std::string(bound + 1, '9') + "\r\n2\r\n", 1, 3},
      {"the last line, unended", "1\r\n2\r\n" + std::string(bound + 1, '9'), 2, 6},
      {"no line end for blocks on end", "1\r\n" + std::string(3 * kBlock, '\0'), 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file(dir / "LIST", c.bytes);
    const Read read = stream(dir / "LIST", 0, bound);
    EXPECT_EQ(read.end.reason, LineStreamEnd::Reason::too_long);
    EXPECT_EQ(read.texts.size(), c.lines_before);
    // The line that is too long is counted though it is not delivered, and the end's place is that
    // line's first byte.
    EXPECT_EQ(read.end.lines, c.lines_before + 1);
    EXPECT_EQ(read.end.at, c.at);
  }
  // A line exactly at the bound is a line.
  TempDir dir;
  // The bound counts the text alone: this line takes 102 bytes with its CR LF and still passes at
  // 100.
  write_file(dir / "LIST", std::string(bound, '9') + "\r\n");
  EXPECT_EQ(stream(dir / "LIST", 0, bound).end.reason, LineStreamEnd::Reason::end_of_file);
}

}  // namespace
}  // namespace ploven
