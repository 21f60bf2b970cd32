// Writing output and append channels: texts and line ends, and batches of appended lines
// written under one hold of the file's lock; the hold of another writer's appends to a file read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "support/values/raise.h"

namespace ploven {

void write_text(std::int16_t channel, std::string_view text, const Site& site = Site::current());
void end_line(std::int16_t channel, const Site& site = Site::current());
// write_text and then end_line; on an output channel the text and its line end go into the file
// in one write.
void write_line(std::int16_t channel, std::string_view text, const Site& site = Site::current());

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

}  // namespace ploven
