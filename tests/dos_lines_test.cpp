// The line splitter for whole files gives the lines that the channels' read_line gives, one by
// one, for the same bytes: line ends, lone LFs, Ctrl-Z and Unix text alike.
#include "support/channels/dos_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run/process_frame.h"
#include "test_support.h"

namespace ploven {
namespace {

// `lines` holds the texts without their line ends. `after_text` starts with the Ctrl-Z itself and
// stays empty when the bytes have none.
struct Case {
  std::string name;
  std::string bytes;
  TextInput input;
  std::vector<std::string> lines;
  std::string after_text = "";
};

// GoogleTest finds this by argument lookup and shows the case name in place of a raw dump of the
// struct.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// In "A\rB\r\r\nC" the second CR ends B and the CR LF after it ends an empty line. In the last
// case the CR counts even behind Ctrl-Z, so the LF stays data. The literals break after \x1a
// because a following C would be read as another hex digit.
const Case kCases[] = {
    {"empty", "", TextInput::dos, {}},
    {"crlf_lines", "A\r\nB\r\n", TextInput::dos, {"A", "B"}},
    {"last_line_without_end", "A\r\nB", TextInput::dos, {"A", "B"}},
    {"lone_lf_is_data", "A\nB\r\nC\r\n", TextInput::dos, {"A\nB", "C"}},
    {"lone_lf_is_data_with_unix_accepted", "A\nB\r\nC\r\n", TextInput::accept_unix, {"A\nB", "C"}},
    {"cr_alone_ends_a_line", "A\rB\r\r\nC", TextInput::dos, {"A", "B", "", "C"}},
    {"lf_only_text_read_as_unix", "A\nB\n\nC", TextInput::accept_unix, {"A", "B", "", "C"}},
    {"lf_only_text_one_line_under_dos", "A\nB\n", TextInput::dos, {"A\nB\n"}},
    {"ctrl_z_ends_the_text",
     "A\r\nB\x1a"
     "C\r\n",
     TextInput::dos,
     {"A", "B"},
     "\x1a"
     "C\r\n"},
    {"cr_after_ctrl_z_keeps_dos_reading", "A\nB\x1a\r", TextInput::accept_unix, {"A\nB"}, "\x1a\r"},
};

class DosLinesCase : public ::testing::TestWithParam<Case> {};

TEST_P(DosLinesCase, GivesTheLinesAsReadLineReadsThem) {
  const Case& c = GetParam();
  const DosLines split = dos_lines(c.bytes, c.input);
  std::vector<std::string> lines;
  std::string joined;
  for (const DosLine& line : split.lines) {
    lines.emplace_back(line.text);
    EXPECT_TRUE(line.bytes.starts_with(line.text));
    // `bytes` includes the line end that `text` drops, so joining the parts must rebuild the
    // input.
    joined += line.bytes;
  }
  EXPECT_EQ(lines, c.lines);
  EXPECT_EQ(split.after_text, c.after_text);
  EXPECT_EQ(joined + std::string(split.after_text), c.bytes) << "every byte in one part";

  // The channels read the same lines from a file of these bytes.
  testing::TempDir dir;
  testing::write_file(dir / "T.TXT", c.bytes);
  reset_process_frame();
  continue_on_error();
  std::vector<std::string> read;
  // The end test comes before each read, so an empty file gives no lines, and it must also hold at
  // Ctrl-Z for the lists to match.
  step([&] { open_input(1, dir / "T.TXT", c.input); });
  while (loop_test([] { return !at_end(1); })) step([&] { read.push_back(read_line(1)); });
  reset_process_frame();
  EXPECT_EQ(read, c.lines);
}

// GoogleTest allows only letters, digits and underscores in these names, and each must be unique.
INSTANTIATE_TEST_SUITE_P(Bytes, DosLinesCase, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

// The search that splits lines looks at eight bytes at a time: wherever the byte falls in or
// across those words, and whatever bytes lie around it, it finds what find finds.
TEST(FindByte, FindsTheFirstPlaceAsFindDoesWhereverItFalls) {
  // Bytes one off the one sought, with its high bit set, zero, and the byte again later on.
  const std::string fillers[] = {"\x0c\x0e", "\x8d\x00\xff", "ab"};
  for (const std::string& filler : fillers) {
    for (std::size_t length = 0; length <= 20; ++length) {
      std::string text;
      for (std::size_t i = 0; i < length; ++i) text += filler[i % filler.size()];
      for (std::size_t at = 0; at <= length; ++at) {
        std::string with = text;
        if (at < length) with[at] = '\r';
        if (at + 3 < length) with[at + 3] = '\r';
        SCOPED_TRACE("length " + std::to_string(length) + ", at " + std::to_string(at));
        EXPECT_EQ(find_byte(with, '\r'), std::string_view(with).find('\r'));
      }
    }
  }
}

}  // namespace
}  // namespace ploven
