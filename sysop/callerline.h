// The caller line of a node: the number a caller-ID source reported, reduced to its digits; the
// line in the board's form; and the node batch file with that line in place of its first one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/host/host.h"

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

// A number as given on the command line: digits with blanks, dashes, dots, slashes, parentheses
// or a plus between them; P, O, PRIVATE, OUT-OF-AREA, NONE and the like (any letter case) are a
// withheld or unavailable number, anything else is not a number.
CallerNumber number_from_text(std::string_view reported);

// A caller's number has at least this many digits: a shorter one is what a source gives when it
// has none (mgetty's GSM form below), never a telephone number a caller could be verified by.
inline constexpr std::size_t min_caller_digits = 4;

// The number in mgetty's CALLER_ID, as it passes it in the environment and for \Y in
// login.config: the rest of the modem's number line, quotes and control bytes made blanks, or
// the digits mgetty picked from it (a RING;, RING, FM: or bare-digits report). A number as
// number_from_text reads it, or a GSM modem's +CLIP: report as mgetty passes it:
// " <number> ,<type>[,...]" (quotes made blanks), the number the field before the first comma
// and the type of 1 to 3 digits after it; a GSM report without a number passes its type (128 to
// 255) on builds that keep only the first digits, so a number under min_caller_digits is none.
CallerNumber number_from_mgetty(std::string_view caller_id);

// The number of a modem's caller-ID report (the lines a modem set with AT+VCID=1 prints between
// the rings: DATE = ..., TIME = ..., NMBR = ..., NAME = ...), in each of the forms mgetty reads:
// NMBR = and NMBR= (blanks or none around the =), DDN_NMBR=, and a GSM modem's
// +CLIP: "<number>",<type>; of several number lines, the last.
CallerNumber number_from_modem_report(std::string_view report);

// The number's text of one line of a caller-ID report, when the line is a number line.
std::optional<std::string_view> report_number_value(std::string_view line);

// A modem front end of Synchronet (SEXPOTS): the address its connections come from, as the
// connection's socket gives it (127.0.0.1 when it runs on the board's host), and the board's port
// it connects to.
struct FrontEnd {
  std::string address;
  std::string port;  // digits
};

// ADDRESS:PORT, or [IPV6]:PORT; nothing when the text is not of that form.
std::optional<FrontEnd> front_end_from_text(std::string_view text);

// The number of a call on Synchronet from the client report that the board's script module
// writes, one NAME=value line each: PROTOCOL (client.protocol), PEER and PORT (the connection's
// own remote address and local port, which the operating system gives and no caller chooses),
// TERMINAL (the terminal type) and CID (client.ip_address, which Synchronet sets from the
// telnet location only for a connection whose terminal type is sexpots). A telnet caller can
// send any location and terminal type, so the number is taken only from a Telnet connection
// that comes from one of `front_ends` to its port and names itself sexpots; every other call,
// and a report that lacks a line, gives no number. Of a name given twice, the first line counts.
CallerNumber number_from_synchronet_client(std::string_view report,
                                           const std::vector<FrontEnd>& front_ends);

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

// What became of the old caller line when the new one could not be written.
enum class OldLine {
  untouched,  // there was no batch file, it was not read, or its first line held no digit
  blanked,    // every digit of its first line is a blank now
  stuck,      // its digits could not be blanked (`old_line_reason` says why)
};

struct WriteOutcome {
  bool written = false;
  bool left_missing = false;  // there was no batch file, and none was made
  std::string batch_file;     // the name the door reads, as PLOVEN.CFG gives it
  std::string reason;         // why it was not written, in plain words
  OldLine old_line = OldLine::untouched;
  std::string old_line_reason;
};

// Writes `caller_line` into the node batch file that the door in the current directory reads
// (line 1 of PLOVEN.CFG, then DERIZ, `task` and .BAT), keeping the rest of the file: a new file
// of its own replaces the old one in one step, so a reader sees the old file or the new one.
// Run by root, it writes as the owner of the batch file's directory, unless that is root.
// When the new file cannot be written (a full disk), the old line may hold an earlier call's
// number: every digit of it is overwritten with a blank in place, which takes no new room on the
// disk and keeps the rest of the file, so that the door finds no number in it to match.
// Without `make_missing`, a batch file that is not there stays so (a line with no number needs
// none: the door reads no number from a missing file either) and counts as written.
WriteOutcome write_caller_line(std::string_view task, std::string_view caller_line,
                               bool make_missing = true);

}  // namespace ploven::sysop
