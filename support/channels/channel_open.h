// Opening and closing numbered channels: input, output, append and record files, and the
// scratch file made afresh that replaces another.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/values/raise.h"
#include "support/values/text.h"

namespace ploven {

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

void close_channel(std::int16_t channel, const Site& site = Site::current());

// Whether two open channels are open on one and the same file.
bool same_file(std::int16_t channel, std::int16_t other, const Site& site = Site::current());

}  // namespace ploven
