// Recognising the cut line that a killed appender may leave at a file's end.
#include "support/channels/cut_line.h"

#include <algorithm>
#include <span>
#include <string>

#include "support/channels/run_files.h"
#include "support/values/text_bytes.h"

namespace ploven {

using namespace text_bytes;

namespace {

// Bytes that no appended line holds before its line end.
constexpr std::string_view unappended_bytes = "\n\x1a";

}  // namespace

std::size_t cut_line_length(std::string_view tail, std::uint64_t size) {
  if (tail.empty() || size % cut_line_boundary != 0 || tail.ends_with("\r\n")) return 0;
  // The last line starts after the CR LF before it; a CR that is the last byte is the cut
  // line's own, which lost its LF.
  const std::size_t last_cr = tail.substr(0, tail.size() - 1).rfind(static_cast<char>(cr));
  if (last_cr == std::string_view::npos || tail[last_cr + 1] != lf) return 0;
  const std::string_view line = tail.substr(last_cr + 2);
  // Reading ends at a Ctrl-Z anyway, and an append writes there; an LF in it is a Unix line end.
  if (line.size() > cut_line_longest || line.find_first_of(unappended_bytes) != line.npos) return 0;
  return line.size();
}

DosError whole_lines_end(Channel& channel, std::uint64_t size, std::uint64_t& end) {
  end = size;
  if (size == 0 || size % cut_line_boundary != 0) return DosError::none;
  const std::uint64_t from = size - std::min<std::uint64_t>(size, cut_line_tail);
  std::string tail(size - from, '\0');
  std::size_t got = 0;
  if (const DosError error = effects().read_at(
          channel, from, std::span(reinterpret_cast<std::uint8_t*>(tail.data()), tail.size()), got);
      error != DosError::none) {
    return error;
  }
  if (got < tail.size()) return DosError::none;  // cut meanwhile: no longer this size
  end = size - cut_line_length(tail, size);
  return DosError::none;
}

}  // namespace ploven
