// A DOS text file's lines read a block at a time, in memory bounded by the longest line allowed
// whatever the file's size: for lists that grow without bound and that a tool reads whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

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

// Gives `take` each line of the file open on `file` from `from` on, up to the end of the file or
// its first Ctrl-Z; a line of more than `max_length` bytes ends the reading before it is given.
LineStreamEnd stream_dos_lines(host::File& file, std::uint64_t from, std::size_t max_length,
                               const std::function<void(const StreamedLine&)>& take);

}  // namespace ploven
