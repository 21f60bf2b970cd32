// Reading an input channel: lines (copied, in place, or with their file offsets), numbers, the
// end, and the reading position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "support/values/number.h"
#include "support/values/raise.h"
#include "support/values/text.h"

namespace ploven {

struct Channel;
struct InputState;

// read_number collects at most this many bytes of a field.
inline constexpr std::size_t number_field_limit = 255;

Text read_line(std::int16_t channel, const Site& site = Site::current());
// The next line as read_line reads it, without copying it out of the channel's buffer: the
// bytes stay valid until the channel reads on. A line that spans two blocks is gathered in
// `storage`. For a reader that only looks at each line once.
std::string_view read_line_in_place(std::int16_t channel, Text& storage,
                                    const Site& site = Site::current());
// The lines of an input channel one after another, as read_line_in_place reads them, each with
// the file offsets of its first byte and of the byte after its line end; none where at_end is
// true (and read_line_in_place fails). For a reader of very many lines that also wants to know
// where each one lies: the channel is looked up once, and must stay open while the reader reads.
struct PlacedLine {
  std::string_view text;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};
class PlacedLineReader {
 public:
  explicit PlacedLineReader(std::int16_t channel, const Site& site = Site::current());
  std::optional<PlacedLine> next(Text& storage, const Site& site = Site::current());
  // As next, but a line too long for a text ends the reading here (none) instead of stopping
  // the program: for a reader that looks ahead and leaves such a line to the reading proper.
  std::optional<PlacedLine> next_text(Text& storage, const Site& site = Site::current());

  // Gives `take` each of the next lines that lie whole in the read buffer, each ended by CR LF,
  // as next would give them (a PlacedLine), and reads past them; stops at the first that next is
  // needed for (one across two blocks, at a Ctrl-Z or the end of the data, too long for a text,
  // or ended otherwise). A reader of very many lines takes most of them so, a block at a time,
  // and each of the others from next.
  template <typename Take>
  void take_buffered_lines(Take&& take) {
    const std::string_view ahead = buffered();
    if (ahead.empty()) return;
    const std::uint64_t first = offset();
    std::size_t used = 0;
    // The lines given go on being read past when `take` fails.
    struct Pass {
      PlacedLineReader& reader;
      std::size_t& used;
      ~Pass() { reader.pass(used); }
    } pass_used{*this, used};
    while (true) {
      const void* cr = std::memchr(ahead.data() + used, '\r', ahead.size() - used);
      if (cr == nullptr) return;
      const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(cr) - ahead.data());
      if (end + 1 >= ahead.size() || ahead[end + 1] != '\n' || end - used > max_text_length) return;
      const std::size_t start = used;
      used = end + 2;
      take(PlacedLine{ahead.substr(start, end - start), first + start, first + used});
    }
  }

 private:
  // The unread bytes of the buffer up to its first Ctrl-Z, none for Unix text; and a move of the
  // reading past the first `bytes` of them, which end a line.
  std::string_view buffered() const;
  // The next line, none at the end or for a line too long for a text (`too_long` then).
  std::optional<PlacedLine> read_placed(Text& storage, bool& too_long, const Site& site);
  void pass(std::size_t bytes);
  std::uint64_t offset() const;

  Channel* channel_;
  InputState* input_;
};

Number read_number(std::int16_t channel, const Site& site = Site::current());
bool at_end(std::int16_t channel, const Site& site = Site::current());
// Whether an input channel stands at a Ctrl-Z, which ends its reading before the end of the file.
bool at_ctrl_z(std::int16_t channel, const Site& site = Site::current());

// Whether an input channel opened with TextInput::accept_unix is reading Unix text.
bool reads_unix_text(std::int16_t channel, const Site& site = Site::current());

// The file offset of the next byte an input channel reads, and a move of the reading there:
// a reader that keeps a file open can go back to a line that the file's writer may still extend.
std::uint64_t input_offset(std::int16_t channel, const Site& site = Site::current());
void seek_input(std::int16_t channel, std::uint64_t offset, const Site& site = Site::current());
// The size of an input channel's file as it is now.
std::uint64_t input_file_size(std::int16_t channel, const Site& site = Site::current());

}  // namespace ploven
