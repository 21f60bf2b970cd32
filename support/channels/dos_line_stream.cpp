// Reading a text file's lines a block at a time.
#include "support/channels/dos_line_stream.h"

#include <string>

#include "support/channels/dos_lines.h"

namespace ploven {
namespace {

constexpr std::size_t block_size = 64 * 1024;

// Where the lines of `bytes` that are sure to be whole end: after the last CR that is not the
// last byte (which an LF may follow in the next block), and its LF; 0 when there is none.
std::size_t whole_lines_end(std::string_view bytes) {
  if (bytes.size() < 2) return 0;
  const std::size_t cr = bytes.find_last_of('\r', bytes.size() - 2);
  if (cr == std::string_view::npos) return 0;
  return cr + 1 + (bytes[cr + 1] == '\n' ? 1 : 0);
}

}  // namespace

LineStreamEnd stream_dos_lines(host::File& file, std::uint64_t from, std::size_t max_length,
                               const std::function<void(const StreamedLine&)>& take) {
  LineStreamEnd end;
  std::string buffer;
  std::uint64_t base = from;  // the file offset of buffer[0]
  for (;;) {
    const std::size_t kept = buffer.size();
    buffer.resize(kept + block_size);
    std::size_t got = 0;
    end.error = host::read_file_at(
        file, base + kept, {reinterpret_cast<std::uint8_t*>(buffer.data() + kept), block_size},
        got);
    buffer.resize(kept + got);
    if (end.error != DosError::none) {
      end.reason = LineStreamEnd::Reason::read_failed;
      end.at = base + kept;
      return end;
    }
    const std::string_view bytes = buffer;
    const std::size_t ctrl_z = bytes.find('\x1a');
    const bool last = got < block_size || ctrl_z != std::string_view::npos;
    const std::size_t cut = last ? std::min(ctrl_z, bytes.size()) : whole_lines_end(bytes);
    // A line at a time: no list of a block's lines is made and let go for every block.
    for (std::string_view rest = bytes.substr(0, cut); !rest.empty();) {
      const DosLine line = first_dos_line(rest);
      rest.remove_prefix(line.bytes.size());
      const std::uint64_t start =
          base + static_cast<std::uint64_t>(line.bytes.data() - bytes.data());
      if (line.text.size() > max_length) {
        end.reason = LineStreamEnd::Reason::too_long;
        end.at = start;
        ++end.lines;
        return end;
      }
      ++end.lines;
      take({line.text, start, start + line.bytes.size(), line.bytes.size() > line.text.size()});
    }
    if (last) {
      end.reason = ctrl_z != std::string_view::npos ? LineStreamEnd::Reason::ctrl_z
                                                    : LineStreamEnd::Reason::end_of_file;
      end.at = base + cut;
      return end;
    }
    buffer.erase(0, cut);
    base += cut;
    // No CR in what is left but perhaps its last byte: a line at least this long.
    if (buffer.size() > max_length + 1) {
      end.reason = LineStreamEnd::Reason::too_long;
      end.at = base;
      ++end.lines;
      return end;
    }
  }
}

}  // namespace ploven
