// Reading input channels: lines, numbers, the end of the data, and the reading position.
#include "support/channels/text_input.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "support/channels/dos_failure.h"
#include "support/channels/input_buffer.h"
#include "support/channels/run_files.h"

namespace ploven {

using namespace text_bytes;

namespace {

// The unread bytes of the buffer up to its first Ctrl-Z; peek_byte must have filled it.
std::string_view unread_bytes(const InputState& input) {
  // With no Ctrl-Z in the block, ctrl_z_at equals count and the view takes in all that is unread.
  // The index must not lie past ctrl_z_at, or the length would wrap.
  return {reinterpret_cast<const char*>(input.buffer.data() + input.index),
          input.ctrl_z_at - input.index};
}

// Skips the blanks before a number, a buffer's run of them at a time.
void skip_blanks(Channel& channel, InputState& input, const Site& site) {
  while (peek_byte(channel, input, site) == blank) {
    const std::string_view unread = unread_bytes(input);
    // A run that fills the rest of the buffer gives npos, which min turns into the unread size;
    // peek_byte then refills and the skipping goes on in the next block.
    input.index += std::min(unread.find_first_not_of(static_cast<char>(blank)), unread.size());
  }
}

// The next unread bytes that go into a number's field as they are, at most `limit` of them:
// none of them ends the field or is left out of it (blank, comma, CR, tab, LF, which in Unix text
// is a line end).
std::string_view plain_field_bytes(const InputState& input, std::size_t limit) {
  const std::string_view next = unread_bytes(input).substr(0, limit);
  // Empty when the very next byte is one of these, which read_number then handles by itself;
  // "12,5" gives "12".
  return next.substr(0, next.find_first_of(" ,\r\t\n"));
}

}  // namespace

std::string_view read_line_in_place(std::int16_t channel_number, Text& storage, const Site& site) {
  Channel& channel = input_channel(channel_number, site);
  // A line that is too long has already been read past when the error is raised below.
  const NextLine next = next_line(channel, input_state(channel, site), storage, site);
  if (next.outcome == NextLine::nothing_left) runtime_error(errors::input_past_end, site);
  if (next.outcome == NextLine::too_long) runtime_error(errors::text_too_long, site);
  return next.line;
}

// The input state is looked up from *channel_, so channel_ must stay declared before input_.
PlacedLineReader::PlacedLineReader(std::int16_t channel_number, const Site& site)
    : channel_(&input_channel(channel_number, site)), input_(&input_state(*channel_, site)) {}

std::optional<PlacedLine> PlacedLineReader::next(Text& storage, const Site& site) {
  bool too_long = false;
  std::optional<PlacedLine> line = read_placed(storage, too_long, site);
  if (too_long) runtime_error(errors::text_too_long, site);
  return line;
}

// The end of the data and a line too long both come back as none, and the long line is already
// consumed: to read it again, the caller must go back to an offset it kept.
std::optional<PlacedLine> PlacedLineReader::next_text(Text& storage, const Site& site) {
  bool too_long = false;
  return read_placed(storage, too_long, site);
}

std::optional<PlacedLine> PlacedLineReader::read_placed(Text& storage, bool& too_long,
                                                        const Site& site) {
  Channel& channel = *channel_;
  InputState& input = *input_;
  // Taken before next_line moves the index. A refill adds the index to `position` and zeroes it,
  // so the sum remains a file offset across blocks: "AB" CR LF at offset 10 gives start 10 and end
  // 14.
  const std::uint64_t start = channel.position + input.index;
  const NextLine next = next_line(channel, input, storage, site);
  too_long = next.outcome == NextLine::too_long;
  if (next.outcome != NextLine::found_line) return std::nullopt;
  return PlacedLine{next.line, start, channel.position + input.index};
}

std::string_view PlacedLineReader::buffered() const {
  const InputState& input = *input_;
  // The last test also covers an empty buffer and keeps the subtraction in unread_bytes from
  // wrapping.
  if (input.unix_text || input.lf_half || input.index >= input.ctrl_z_at) return {};
  return unread_bytes(input);
}

// Nothing is checked: `bytes` must lie within what buffered returned and stop just after a line
// end.
void PlacedLineReader::pass(std::size_t bytes) { input_->index += bytes; }

std::uint64_t PlacedLineReader::offset() const { return channel_->position + input_->index; }

Text read_line(std::int16_t channel_number, const Site& site) {
  Text storage;
  // The copy is needed because the view may point into the local `storage` or into a buffer that
  // the next read overwrites.
  return Text(read_line_in_place(channel_number, storage, site));
}

Number read_number(std::int16_t channel_number, const Site& site) {
  Channel& channel = input_channel(channel_number, site);
  InputState& input = input_state(channel, site);
  skip_blanks(channel, input, site);
  int byte = peek_byte(channel, input, site);
  // Running out of data is an error only before the field; later it just ends the number.
  if (byte == end_of_data || byte == ctrl_z) runtime_error(errors::input_past_end, site);

  std::string field;
  // At the limit the loop stops without consuming a separator, so the rest of a longer field is
  // left for the next read.
  while (field.size() < number_field_limit) {
    byte = peek_byte(channel, input, site);
    if (byte == end_of_data || byte == ctrl_z) break;
    if (byte == comma) {
      advance(input);
      break;
    }
    if (byte == cr) {
      consume_line_end(channel, input, site);
      break;
    }
    if (byte == blank) {
      advance(input);
      // A blank ends the number, and one comma or line end after the blanks goes with it: "12  ,
      // 34" gives 12 and leaves " 34", while "12 34" leaves "34".
      for (byte = peek_byte(channel, input, site); byte == blank || byte == tab || byte == lf;
           byte = peek_byte(channel, input, site)) {
        advance(input);
      }
      if (byte == comma) advance(input);
      if (byte == cr) consume_line_end(channel, input, site);
      break;
    }
    if (const std::string_view plain = plain_field_bytes(input, number_field_limit - field.size());
        !plain.empty()) {
      field.append(plain);
      input.index += plain.size();
      continue;
    }
    advance(input);
    // Tabs and LFs are consumed but left out, so 1, tab, 2 reads as 12.
    if (byte != tab && byte != lf) field.push_back(static_cast<char>(byte));
  }
  return text_to_number(field);
}

bool at_end(std::int16_t channel_number, const Site& site) {
  Channel& channel = open_channel(channel_number, site);
  switch (channel.mode()) {
    case ChannelMode::record:
      // For records, the end means that the last read_record came up short.
      return record_state(channel, site).short_read;
    case ChannelMode::output:
    case ChannelMode::append:
      runtime_error(errors::bad_file_mode, site);
    case ChannelMode::input:
      break;
  }
  // Peeking may refill the buffer but consumes nothing, so asking again gives the same answer.
  const int byte = peek_byte(channel, input_state(channel, site), site);
  return byte == end_of_data || byte == ctrl_z;
}

bool at_ctrl_z(std::int16_t channel_number, const Site& site) {
  Channel& channel = input_channel(channel_number, site);
  // False at the physical end, where peek_byte gives end_of_data instead.
  return peek_byte(channel, input_state(channel, site), site) == ctrl_z;
}

bool reads_unix_text(std::int16_t channel_number, const Site& site) {
  return input_state(input_channel(channel_number, site), site).unix_text;
}

std::uint64_t input_offset(std::int16_t channel_number, const Site& site) {
  Channel& channel = input_channel(channel_number, site);
  // Between the CR and LF halves of a Unix line end, this is still the offset of the LF.
  return channel.position + input_state(channel, site).index;
}

std::uint64_t input_file_size(std::int16_t channel_number, const Site& site) {
  std::uint64_t size = 0;
  check_dos_call(effects().size(input_channel(channel_number, site), size), site);
  return size;
}

void seek_input(std::int16_t channel_number, std::uint64_t offset, const Site& site) {
  Channel& channel = input_channel(channel_number, site);
  // Refused before anything changes, since a device is not read by offset.
  if (channel.kind == ChannelKind::device) runtime_error(errors::bad_file_mode, site);
  InputState& input = input_state(channel, site);
  channel.position = offset;
  // refill adds the index to `position`, so a leftover index would shift the read past `offset`.
  input.index = 0;
  input.count = 0;  // the next read fetches the file's bytes from there afresh
  input.ctrl_z_at = 0;
  // Left set, it would make an LF at the new place read as the second half of a line end.
  input.lf_half = false;
}

}  // namespace ploven
