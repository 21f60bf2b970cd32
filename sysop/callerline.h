// The caller line of a node: the number a caller-ID source reported, reduced to its digits; the
// line in the board's form; and the node batch file with that line in place of its first one.
#pragma once

#include <string>
#include <string_view>

#include "support/host.h"

namespace ploven::sysop {

// A number as a caller-ID source reported it: its digits, or no digits at all when the number
// was withheld, unavailable or not a telephone number, and then the reason in plain words.
struct CallerNumber {
  std::string digits;
  std::string why_none;
};

// A number more than this many digits long is no telephone number (E.164 allows 15, and a
// prefix such as 00 comes on top).
inline constexpr std::size_t max_number_digits = 20;

// A number as given on the command line or in mgetty's CALLER_ID: digits with blanks, dashes,
// dots, slashes, parentheses or a plus between them; P, O, PRIVATE, OUT-OF-AREA, NONE and the like
// (any letter case) are a withheld or unavailable number, anything else is not a number.
CallerNumber number_from_text(std::string_view reported);

// The number of a modem's caller-ID report (the lines a modem set with AT+VCID=1 prints between
// the rings: DATE = ..., TIME = ..., NMBR = ..., NAME = ...); of several NMBR lines, the last.
CallerNumber number_from_modem_report(std::string_view report);

// The client address that Synchronet passes as %I: the caller-ID number when the caller came in
// through its modem front end, or Private, Out-of-area; an Internet address is no number.
CallerNumber number_from_client_address(std::string_view address);

// The digits without a leading country code `code` (1 to 3 digits), written bare or after the
// international prefix 00; a number that would be left empty keeps its digits.
std::string without_country_code(std::string_view digits, std::string_view code);

struct CallerLineFields {
  host::LocalTime when;
  std::string time_limit;  // minutes, digits
  std::string node;        // digits
  std::string number;      // digits, or empty for no number
};

// REM CID <MM-DD-YYYY> <time limit> <HH:MM> <node> <number>: six single blanks, so that the door
// reads the time limit from field 4 and the number from field 7 to the end of the line, which is
// empty when there is no number.
std::string caller_line_text(const CallerLineFields& fields);

// The bytes of a node batch file with `caller_line` as its first line and every byte after the
// old first line's end as it was. The first line ends where the door's reading ends it: at the
// first CR (with one LF after it) of a file that holds a CR, at the first LF of one that holds
// none, or before a Ctrl-Z. The new line ends as the file's lines end (CR LF for a new file).
std::string with_caller_line(std::string_view batch, std::string_view caller_line);

// A batch file larger than this is refused: it is no node's batch file.
inline constexpr std::size_t max_batch_file_size = 1024 * 1024;

struct WriteOutcome {
  bool written = false;
  std::string batch_file;  // the name the door reads, as PLOVEN.CFG gives it
  std::string reason;      // why it was not written, in plain words
};

// Writes `caller_line` into the node batch file that the door in the current directory reads
// (line 1 of PLOVEN.CFG, then DERIZ, `task` and .BAT), keeping the rest of the file: a new file
// of its own replaces the old one in one step, so a reader sees the old file or the new one.
WriteOutcome write_caller_line(std::string_view task, std::string_view caller_line);

}  // namespace ploven::sysop
