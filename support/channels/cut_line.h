// The cut line: what an appender killed in the middle of its write may leave at a file's end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/channels/channel.h"
#include "support/values/dos_error.h"
#include "support/values/text.h"

namespace ploven {

// Linux may end a write to a regular file short at a page boundary when a fatal signal arrives,
// so a killed appender can leave the first part of its line at the file's end, cut at an offset
// that is a multiple of the page size. Every line that the programs append ends with CR LF
// within the same write, starts where the file's whole lines end, and holds no other CR and no
// Ctrl-Z; nor an LF, as its fields come from files read with LF as a line end (a number that
// vornaq takes from a hand-edited call log may hold one: its cut line stays a line, which
// matches no caller). So a last line is taken for a cut line only when all of these hold:
// - the file's size is a multiple of cut_line_boundary;
// - the file does not end with CR LF;
// - a CR LF comes right before the last line (a file without one is never cut);
// - the last line holds no LF, no Ctrl-Z, and no CR but as its last byte;
// - it is no longer than a line can be (cut_line_longest).
// The readers of the register and the call log leave it out, and the next append cuts it off
// before it writes. A hand-typed last line without its line end is lost the same way, but only
// when all of the above hold for it.
inline constexpr std::uint64_t cut_line_boundary = 4096;
// The longest cut line: a line as long as a text can be, and a CR without its LF.
inline constexpr std::size_t cut_line_longest = max_text_length + 1;
// How many of a file's last bytes cut_line_length needs: a longest cut line and the line end
// before it.
inline constexpr std::size_t cut_line_tail = cut_line_longest + 2;

// The length of the cut line at the end of a file of `size` bytes whose last bytes are `tail`
// (the last min(size, cut_line_tail) of them); 0 when it ends with none.
std::size_t cut_line_length(std::string_view tail, std::uint64_t size);

// Where the whole lines of an open file of `size` bytes end: at the start of its cut line, or
// at `size` when it has none; read through the run's effects.
DosError whole_lines_end(Channel& channel, std::uint64_t size, std::uint64_t& end);

}  // namespace ploven
