// Numbered file channels: DOS text files read and written line by line, numbers, records,
// and the scratch file that replaces another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

#include "support/values/number.h"
#include "support/values/raise.h"
#include "support/values/text.h"

namespace ploven {

struct Channel;
struct InputState;

// Input is read in blocks of this size: larger than DOS's 128 bytes, which changes no result on a
// file that nobody writes meanwhile and makes long files (the register) quick to scan.
inline constexpr std::size_t input_block_size = 64 * 1024;

// read_number collects at most this many bytes of a field.
inline constexpr std::size_t number_field_limit = 255;

// How an input channel reads line ends. `accept_unix`: a file that holds no CR byte at all is
// read as if each of its LF bytes were CR LF; a file with any CR in it follows the DOS rules.
// `dos`, the reading of the files that the programs append lines to (the register, the call
// log): the DOS rules, and a cut line that a killed appender left at the end is left out
// (cut_line.h).
enum class TextInput { dos, accept_unix };

// The line end an output channel writes: CR LF, or LF alone to keep a Unix file's convention.
enum class LineEnd { dos, unix };

void open_input(std::int16_t channel, std::string_view name, TextInput text = TextInput::dos,
                const Site& site = Site::current());
void open_output(std::int16_t channel, std::string_view name, LineEnd line_end = LineEnd::dos,
                 const Site& site = Site::current());
// How an append channel shares its file with other writers: it holds an exclusive lock from the
// open to the close, or takes it for each line (at its end_line, which writes the line whole)
// and finds the line's position by the append rule under it. Either way, appends from several
// processes never overwrite or interleave with each other, and each lock taken is the lock of the
// file that the name names at that moment: a file that another writer has put in the old one's
// place under its lock is opened and appended to instead.
enum class AppendLock { while_open, per_line };

void open_append(std::int16_t channel, std::string_view name,
                 AppendLock lock = AppendLock::while_open, const Site& site = Site::current());
void open_record_file(std::int16_t channel, std::string_view name, std::int16_t record_length,
                      const Site& site = Site::current());

// Opens an output channel on a new scratch file, named `directory` + `stem` + scratch_digits
// hexadecimal digits of its own + `extension`, and gives its name. The file is made afresh, never
// through a name that exists (a planted link or file included), is readable by its owner alone
// until it replaces another, and counts as in use for as long as the channel is open.
inline constexpr int scratch_digits = 3;
Text open_scratch_output(std::int16_t channel, std::string_view directory, std::string_view stem,
                         std::string_view extension, LineEnd line_end = LineEnd::dos,
                         const Site& site = Site::current());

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
  void pass(std::size_t bytes);
  std::uint64_t offset() const;

  Channel* channel_;
  InputState* input_;
};
// Reads every line left on an input channel, as read_line would one after the other, and tells
// whether one of them equals `wanted`; a line too long for a text is passed over. This is the
// scan of a file that is read to its end only to look for one line.
struct LineSearch {
  bool found = false;
  bool any_line = false;
  Text last_line;  // the last line read, when there was one
};
LineSearch search_lines(std::int16_t channel, std::string_view wanted,
                        const Site& site = Site::current());

Number read_number(std::int16_t channel, const Site& site = Site::current());
void write_text(std::int16_t channel, std::string_view text, const Site& site = Site::current());
void end_line(std::int16_t channel, const Site& site = Site::current());
// write_text and then end_line; on an output channel the text and its line end go into the file
// in one write.
void write_line(std::int16_t channel, std::string_view text, const Site& site = Site::current());
bool at_end(std::int16_t channel, const Site& site = Site::current());
// Whether an input channel stands at a Ctrl-Z, which ends its reading before the end of the file.
bool at_ctrl_z(std::int16_t channel, const Site& site = Site::current());
void close_channel(std::int16_t channel, const Site& site = Site::current());

// Whether an input channel opened with TextInput::accept_unix is reading Unix text.
bool reads_unix_text(std::int16_t channel, const Site& site = Site::current());

// The file offset of the next byte an input channel reads, and a move of the reading there:
// a reader that keeps a file open can go back to a line that the file's writer may still extend.
std::uint64_t input_offset(std::int16_t channel, const Site& site = Site::current());
void seek_input(std::int16_t channel, std::uint64_t offset, const Site& site = Site::current());
// The size of an input channel's file as it is now.
std::uint64_t input_file_size(std::int16_t channel, const Site& site = Site::current());

// Holds off the appends to an input channel's file, waiting for one under way as an append waits
// for another: while they are held off, the file ends where a whole line of theirs ends. A reader
// reads a last line that a writer may still be writing again in between.
void hold_appends(std::int16_t channel, const Site& site = Site::current());
void release_appends(std::int16_t channel, const Site& site = Site::current());

// Gathers the lines of an append channel into one write under one hold of its lock. From
// begin_append_batch, which takes the lock (waiting as an append waits), each end_line keeps its
// line; end_append_batch writes them all in one write where the append rule puts them (after a
// line end for an unended last line) and lets the lock go. A write that cannot be made whole
// keeps the lines that went in whole and takes the rest out again; a channel closed in between
// writes none of them. Meanwhile the holder may read the file on an input channel and know that
// no other writer adds to it. Taking the lock, the channel makes sure that its file is still the
// one its name names, and appends to that one when another file has taken the name (see
// host::lock_named_file); begin_append_batch tells whether it did, for a holder that reads the
// file too. The end tells where the bytes went: the line end put first included, none for a
// batch without lines.
struct AppendedBytes {
  std::uint64_t at = 0;
  std::uint64_t length = 0;
};
bool begin_append_batch(std::int16_t channel, const Site& site = Site::current());
AppendedBytes end_append_batch(std::int16_t channel, const Site& site = Site::current());
// The same end with `lines` after the lines kept: whole lines, each ended by its CR LF at the
// offsets `line_ends` in it, as write_text and end_line would have kept them one by one. For a
// holder that has its batch's bytes together already, so that they are not copied line by line.
AppendedBytes end_append_batch(std::int16_t channel, std::string_view lines,
                               std::span<const std::size_t> line_ends,
                               const Site& site = Site::current());

// Whether two open channels are open on one and the same file.
bool same_file(std::int16_t channel, std::int16_t other, const Site& site = Site::current());

// Puts the scratch file of output channel `channel`, once it is on the disk, in place of `to` in
// one atomic step, with the access rights of `to`, and closes the channel.
void replace_file(std::int16_t channel, std::string_view to, const Site& site = Site::current());

// Closes a scratch file's output channel, if it is open, and deletes the file.
void discard_scratch(std::int16_t channel, const Site& site = Site::current());

// Reads record `record_number` (1-based) into `destination`; bytes beyond the end of the file
// read as zero and set the short-read flag that at_end reports.
void read_record(std::int16_t channel, std::int32_t record_number,
                 std::span<std::uint8_t> destination, const Site& site = Site::current());

}  // namespace ploven
