// The scan of a file that is read to its end only to look for one line (the register).
#include "support/channels/line_search.h"

#include <cstring>

#include "support/channels/input_buffer.h"

namespace ploven {
namespace {

using namespace text_bytes;

// The first occurrence of `needle` (not empty) in [p, end), or nullptr.
const std::uint8_t* find_bytes(const std::uint8_t* p, const std::uint8_t* end,
                               std::string_view needle) {
#ifndef _WIN32
  return static_cast<const std::uint8_t*>(
      memmem(p, static_cast<std::size_t>(end - p), needle.data(), needle.size()));
#else  // the Windows C run-time has no memmem
  const std::string_view haystack(reinterpret_cast<const char*>(p), end - p);
  const std::size_t at = haystack.find(needle);
  return at == std::string_view::npos ? nullptr : p + at;
#endif
}

// The search of search_lines over the lines that end inside the buffer, all at once: an
// occurrence of `wanted` is a line when a line start stands before it and a line end after it.
// False, with nothing consumed, where the lines must be read one by one instead.
bool search_buffered_lines(InputState& input, std::string_view wanted, LineSearch& search) {
  const char line_end = input.unix_text ? lf : cr;
  if (input.lf_half || wanted.empty() || wanted.find(line_end) != std::string_view::npos ||
      wanted.find(static_cast<char>(ctrl_z)) != std::string_view::npos) {
    return false;
  }
  const std::uint8_t* const first = input.buffer.data() + input.index;  // a line start
  const std::uint8_t* const end = input.buffer.data() + input.ctrl_z_at;
  const std::uint8_t* const block_end = input.buffer.data() + input.count;
  auto previous_line_end = [&](const std::uint8_t* q) {
    while (q > first && q[-1] != line_end) --q;
    return q > first ? q - 1 : nullptr;
  };

  // The last line end whose line is settled: a CR that is the block's last byte may still get
  // its LF from the next block.
  const std::uint8_t* stop = previous_line_end(end);
  if (stop != nullptr && !input.unix_text && stop + 1 == block_end) stop = previous_line_end(stop);
  if (stop == nullptr) return true;
  const std::uint8_t* region_end = stop + 1;
  if (!input.unix_text && region_end < block_end && *region_end == lf) ++region_end;

  const std::uint8_t* const before_last = previous_line_end(stop);
  const std::uint8_t* last = before_last == nullptr ? first : before_last + 1;
  if (!input.unix_text && last != first && last < stop && *last == lf) ++last;
  if (static_cast<std::size_t>(stop - last) > max_text_length) return false;

  // One search per line at most: `wanted` holds no line end, so once an occurrence is not the
  // whole of its line, no later one in that line is.
  for (const std::uint8_t* p = first; (p = find_bytes(p, region_end, wanted)) != nullptr;) {
    const std::uint8_t* const after = p + wanted.size();
    // In DOS text the LF right after a CR belongs to that line end, not to the next line.
    const bool lf_of_line_end = !input.unix_text && p > first && p[-1] == cr && *p == lf;
    const bool starts_line = p == first || (p[-1] == line_end && !lf_of_line_end) ||
                             (!input.unix_text && p[-1] == lf && p - 1 > first && p[-2] == cr);
    if (starts_line && after < region_end && *after == line_end) {
      search.found = true;
      break;
    }
    if (lf_of_line_end) {
      ++p;  // the next line starts after it
      continue;
    }
    const void* next_end = std::memchr(p, line_end, static_cast<std::size_t>(region_end - p));
    if (next_end == nullptr) break;
    p = static_cast<const std::uint8_t*>(next_end) + 1;
  }
  search.last_line.assign(reinterpret_cast<const char*>(last),
                          static_cast<std::size_t>(stop - last));
  search.any_line = true;
  input.index = static_cast<std::size_t>(region_end - input.buffer.data());
  return true;
}

}  // namespace

LineSearch search_lines(std::int16_t channel_number, std::string_view wanted, const Site& site) {
  Channel& channel = input_channel(channel_number, site);
  InputState& input = input_state(channel, site);
  LineSearch search;
  Text storage;
  while (true) {
    if (input.index < input.count) search_buffered_lines(input, wanted, search);
    // One line by the general rules: across blocks, up to Ctrl-Z or the end, or all of them
    // where the buffered search does not apply.
    const NextLine next = next_line(channel, input, storage, site);
    if (next.outcome == NextLine::nothing_left) break;
    if (next.outcome == NextLine::too_long) continue;
    search.any_line = true;
    search.last_line.assign(next.line);
    if (next.line == wanted) search.found = true;
  }
  return search;
}

}  // namespace ploven
