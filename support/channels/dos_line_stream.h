// A DOS text file's lines read a block at a time, in memory bounded by the longest line allowed
// whatever the file's size: for lists that grow without bound and that a tool reads whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "support/channels/dos_lines.h"
#include "support/host/host.h"

namespace ploven {

// A line, by the rule of dos_lines: its text, where its bytes start and end in the file, and
// whether a line end ends it (a last line may have none).
struct StreamedLine {
  std::string_view text;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  bool ended = false;
};

struct LineStreamEnd {
  enum class Reason { end_of_file, ctrl_z, too_long, read_failed };
  Reason reason = Reason::end_of_file;
  // The end of the file, the Ctrl-Z that ends the reading, or the start of the line too long.
  std::uint64_t at = 0;
  // The lines given; for a line too long, its number among the lines read (the first is 1).
  std::uint64_t lines = 0;
  DosError error = DosError::none;  // why the reading failed
};

// The file's bytes from an offset on, a block at a time, each cut after its last line that is
// sure to be whole: the reading that stream_dos_lines splits into lines.
class DosLineBlocks {
 public:
  DosLineBlocks(host::File& file, std::uint64_t from, std::size_t max_length);

  // The next block's whole lines, at file offset `base`; false once the reading has ended,
  // with `end` told all but its count of lines.
  bool next(std::string_view& lines, std::uint64_t& base, LineStreamEnd& end);

 private:
  host::File& file_;
  std::uint64_t base_;  // the file offset of buffer_[0]
  std::size_t max_length_;
  // Room for the longest line that may be left of a block, and a block after it.
  std::unique_ptr<char[]> buffer_;
  std::size_t size_ = 0;  // of what buffer_ holds
  std::size_t cut_ = 0;   // the end of the lines given last, in buffer_
  bool last_ = false;
};

// Gives `take` each line of the file open on `file` from `from` on, as a StreamedLine, up to the
// end of the file or its first Ctrl-Z; a line of more than `max_length` bytes ends the reading
// before it is given. Inline: a long list is many short lines.
template <class Take>
LineStreamEnd stream_dos_lines(host::File& file, std::uint64_t from, std::size_t max_length,
                               Take&& take) {
  LineStreamEnd end;
  DosLineBlocks blocks(file, from, max_length);
  std::string_view lines;
  std::uint64_t base = 0;
  while (blocks.next(lines, base, end)) {
    const char* const first = lines.data();
    while (!lines.empty()) {
      const DosLine line = first_dos_line(lines);
      const std::uint64_t start = base + static_cast<std::uint64_t>(line.bytes.data() - first);
      lines.remove_prefix(line.bytes.size());
      ++end.lines;
      if (line.text.size() > max_length) {
        end.reason = LineStreamEnd::Reason::too_long;
        end.at = start;
        return end;
      }
      take(StreamedLine{line.text, start, start + line.bytes.size(),
                        line.bytes.size() > line.text.size()});
    }
  }
  if (end.reason == LineStreamEnd::Reason::too_long) ++end.lines;
  return end;
}

}  // namespace ploven
