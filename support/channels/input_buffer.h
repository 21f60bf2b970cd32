// The read buffer of an input channel: its blocks, its bytes by the DOS text rules, and the
// next line. Shared by the text reads and the register scan. Each takes the channel's input
// state, looked up once by the caller, beside the channel.
#pragma once

#include <cstddef>
#include <string_view>

#include "support/channels/channel.h"
#include "support/values/raise.h"
#include "support/values/text.h"
#include "support/values/text_bytes.h"

namespace ploven {

// Whether the file holds a CR anywhere, so that it reads as DOS text, not Unix text. Its first
// block is in the buffer already, and the rest is read only when that block has no CR and is
// not the whole file.
bool file_holds_cr(Channel& channel, const InputState& input, const Site& site);

// The next block of input; false at the physical end of the data.
bool refill(Channel& channel, InputState& input, const Site& site);

// The next byte as the DOS rules see it, or end_of_data. In Unix text an LF reads as CR and
// then LF.
int peek_byte(Channel& channel, InputState& input, const Site& site);

// Consumes the byte that peek_byte returned.
void advance(InputState& input);

// A CR and at most one LF after it.
void consume_line_end(Channel& channel, InputState& input, const Site& site);

// The end of the unread run of plain line bytes in the buffer: up to the line end or Ctrl-Z.
std::size_t plain_run_end(const InputState& input);

struct NextLine {
  enum Outcome { found_line, too_long, nothing_left } outcome;
  std::string_view line;  // valid until the channel reads on
};

// The next line without its line end, by the text-file rules. A line that lies whole in the
// buffer is a view of it; one that spans blocks is gathered in `storage`. A line longer than a
// text can be is read past whole, so that reading goes on after it.
NextLine next_line(Channel& channel, InputState& input, Text& storage, const Site& site);

}  // namespace ploven
