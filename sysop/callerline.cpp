// The caller line of a node, from the caller-ID sources to its node batch file.
#include "sysop/callerline.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>

#include "door/door_files.h"
#include "support/channels/dos_lines.h"
#include "support/channels/file_entries.h"
#include "support/channels/run_files.h"
#include "support/channels/textfile.h"
#include "support/host/host_access.h"
#include "support/host/whole_file.h"
#include "support/run/door_frame.h"
#include "support/run/owner_work.h"
#include "support/run/runtime.h"
#include "support/values/dos_name.h"
#include "sysop/error_meanings.h"
#include "sysop/outcome.h"
#include "sysop/visible.h"

namespace ploven::sysop {
namespace {

// Turns what a caller-ID source says into plain digits and puts a REM CID line at the top of a
// node's batch file. Reports are first cut down to one value, and number_from_text then decides
// whether that value is a number; a refusal carries a reason instead of digits. The views cut from
// a report point into the caller's text, which must outlive them. write_caller_line works through
// numbered channels and the error number of the process frame, and fills a scratch file before it
// replaces the batch file.
std::string_view trimmed(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string upper(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    // Only ASCII letters change, whatever the locale; other bytes pass through as they are.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The words caller-ID sources write instead of a number.
constexpr std::array<std::string_view, 11> no_number_words = {
    "P",         "O",        "PRIVATE",     "OUT-OF-AREA", "OUT OF AREA", "NONE",
    "ANONYMOUS", "WITHHELD", "UNAVAILABLE", "UNKNOWN",     "RESTRICTED"};

// A reported value as it may be shown in a message: at most 40 of its bytes, shown visible.
std::string shown_briefly(std::string_view value) {
  std::string result = visible(value.substr(0, 40));
  if (value.size() > 40) result += "...";
  return result;
}

CallerNumber none(std::string why) { return {"", std::move(why)}; }

// No number, because of what the value is: `"value" what`.
CallerNumber none_for(std::string_view value, std::string_view what) {
  std::string why = "\"";
  why.append(shown_briefly(value)).append("\" ").append(what);
  return none(std::move(why));
}

// The last failure of a step, in plain words.
std::string step_reason(const DoorFrameScope& frame) {
  return failure_for_a_file(frame.last_error());
}

// The batch directory as a name of its own: "." for the current one, and without the separator
// at its end.
std::string directory_name(std::string_view batch_dir) {
  std::string name(batch_dir);
  // A root keeps its separator: "C:\" has three characters with a colon second and stays, as does
  // a lone "\", while "NODE1\" becomes "NODE1".
  while (name.size() > 1 && (name.back() == '\\' || name.back() == '/') &&
         !(name.size() == 3 && name[1] == ':'))
    name.pop_back();
  // "C:" becomes "C:.", the current directory of that drive, and an empty name becomes ".".
  if (name.empty() || (name.size() == 2 && name[1] == ':')) name += '.';
  return name;
}

constexpr std::int16_t config_channel = 1;
constexpr std::int16_t scratch_channel = 2;

// Overwrites every digit of the first line of the batch file `name` with a blank, in place, when
// the file still holds `old_bytes`: the bytes keep their places, so no new room on the disk is
// needed, the rest of the file stays as it was, and whatever part of the line the door takes for
// the number, it holds no digit and matches nobody.
Outcome<OldLine> blank_old_line(const std::string& name, std::string_view old_bytes) {
  const auto stuck = [](std::string reason) -> Outcome<OldLine> {
    return {OldLine::stuck, std::move(reason)};
  };
  const DosLines lines = dos_lines(old_bytes, TextInput::accept_unix);
  if (lines.lines.empty()) return {OldLine::untouched, std::nullopt};
  std::string line(lines.lines.front().text);
  bool had_digit = false;
  for (char& c : line) {
    if (is_digit(c)) {
      c = ' ';
      had_digit = true;
    }
  }
  if (!had_digit) return {OldLine::untouched, std::nullopt};
  host::File file;
  DosError error =
      host::open_existing(name, host::Access::read_write, host::Share::deny_none, file);
  std::string bytes(old_bytes.size() + 1, '\0');
  std::size_t done = 0;
  if (error == DosError::none) {
    error = host::read_file_at(
        file, 0, std::span(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()), done);
  }
  if (error == DosError::none && std::string_view(bytes).substr(0, done) != old_bytes)
    return stuck("the file changed meanwhile");
  if (error == DosError::none) {
    error = host::write_file_at(
        file, 0, std::span(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()), done);
    // A write that ends early: the disk is full.
    if (error == DosError::none && done < line.size())
      return stuck(failure_for_a_file(errors::disk_full));
  }
  if (error == DosError::none) error = host::close_file(file);
  if (error == DosError::none) return {OldLine::blanked, std::nullopt};
  return stuck(failure_for_a_file(error));
}

}  // namespace

CallerNumber number_from_text(std::string_view reported) {
  const std::string_view value = trimmed(reported);
  if (value.empty()) return none("no number was reported");
  const std::string word = upper(value);
  // The words are compared before the characters are looked at; otherwise "P" would be reported as
  // something that is not a telephone number.
  for (const std::string_view no_number : no_number_words) {
    if (word == no_number) return none("the number was withheld or unavailable (" + word + ")");
  }
  std::string digits;
  for (const char c : value) {
    if (is_digit(c)) {
      // Separators are dropped and digits kept, so "(555) 0100" gives 5550100. One other character
      // refuses the whole value rather than being skipped, so "5550100x2" gives no number instead
      // of a wrong one.
      digits += c;
    } else if (std::string_view(" \t-.()/+").find(c) == std::string_view::npos) {
      return none_for(value, "is not a telephone number");
    }
  }
  // Reached by a value made of separators alone, such as "--".
  if (digits.empty()) return none_for(value, "holds no digit");
  if (digits.size() > max_number_digits)
    return none_for(value, "is too long for a telephone number");
  return {digits, ""};
}

CallerNumber number_from_mgetty(std::string_view caller_id) {
  CallerNumber number;
  if (const std::size_t comma = caller_id.find(','); comma != std::string_view::npos) {
    // A GSM modem's report, the quotes around its number made blanks: " <number> ,<type>...".
    const std::string_view rest = caller_id.substr(comma + 1);
    const std::string_view type = trimmed(rest.substr(0, rest.find(',')));
    if (type.empty() || type.size() > 3 ||
        type.find_first_not_of("0123456789") != std::string_view::npos)
      return none_for(caller_id, "is not a telephone number");
    if (trimmed(caller_id.substr(0, comma)).empty())
      return none("the GSM modem reported no number (withheld or unavailable)");
    number = number_from_text(caller_id.substr(0, comma));
  } else {
    number = number_from_text(caller_id);
  }
  if (!number.digits.empty() && number.digits.size() < min_caller_digits) {
    return none_for(caller_id,
                    "is too short for a caller's number (a GSM modem's report without a number "
                    "gives its type, 128 to 255)");
  }
  return number;
}

// Walks the report line by line, overwriting the value at each number line so that the last one
// stands, and leaves the judgement of that value to number_from_text.
CallerNumber number_from_modem_report(std::string_view report) {
  std::string_view number_value;
  // Kept apart from the value, because "NMBR =" with nothing after it is a number line too; it
  // ends as "no number was reported", not as a report without a number line.
  bool found = false;
  while (!report.empty()) {
    // CR and LF each end a line, so a CR LF pair yields an extra empty line, which matches no
    // number line.
    const std::size_t end = report.find_first_of("\r\n");
    const std::string_view line = trimmed(report.substr(0, end));
    report = end == std::string_view::npos ? std::string_view() : report.substr(end + 1);
    if (const std::optional<std::string_view> value = report_number_value(line)) {
      number_value = *value;
      found = true;
    }
  }
  if (!found) return none("the caller-ID report has no NMBR, DDN_NMBR or +CLIP line");
  return number_from_text(number_value);
}

std::optional<std::string_view> report_number_value(std::string_view line) {
  // Nine characters are enough to recognise the longest of the three names, DDN_NMBR, in any
  // letter case.
  const std::string word = upper(line.substr(0, 9));
  if (word.starts_with("+CLIP:")) {
    // +CLIP: "<number>",<type>,...: the number is the first field, quoted or bare.
    std::string_view rest = trimmed(line.substr(6));
    if (rest.starts_with('"')) {
      rest.remove_prefix(1);
      // For +CLIP: "5550100",129 this gives 5550100. Without a closing quote, find returns npos
      // and the rest of the line is taken.
      return rest.substr(0, rest.find('"'));
    }
    return trimmed(rest.substr(0, rest.find(',')));
  }
  std::size_t name_size = 0;
  if (word.starts_with("DDN_NMBR")) {
    name_size = 8;
  } else if (word.starts_with("NMBR")) {
    name_size = 4;
  } else {
    return std::nullopt;
  }
  const std::string_view rest = trimmed(line.substr(name_size));
  // The name must be followed by blanks at most and then the equals sign, so a line such as "NMBRS
  // = 1" is not a number line.
  if (!rest.starts_with('=')) return std::nullopt;
  return trimmed(rest.substr(1));
}

namespace {

// An address as an IPv4 or IPv6 text: never a telephone number.
bool is_internet_address(std::string_view value) {
  int dots = 0;
  bool digits_and_dots = !value.empty();
  for (const char c : value) {
    dots += c == '.';
    digits_and_dots &= is_digit(c) || c == '.';
  }
  // A colon marks IPv6; IPv4 is digits with exactly three dots, so 555.0100 with its single dot is
  // not taken for an address.
  return value.find(':') != std::string_view::npos || (digits_and_dots && dots == 3);
}

// The value of the first `NAME=value` line of `report` (the name in any letter case); the first,
// so that a later line cannot stand in for one the writer put before it.
std::optional<std::string_view> first_value(std::string_view report, std::string_view name) {
  while (!report.empty()) {
    const std::size_t end = report.find_first_of("\r\n");
    const std::string_view line = report.substr(0, end);
    report = end == std::string_view::npos ? std::string_view() : report.substr(end + 1);
    const std::size_t equals = line.find('=');
    // Only the report's side is put in upper case, so `name` has to be passed in upper case. A
    // matching line with nothing after the equals sign returns an empty value, which differs from
    // a missing line.
    if (equals != std::string_view::npos && upper(trimmed(line.substr(0, equals))) == name)
      return trimmed(line.substr(equals + 1));
  }
  return std::nullopt;
}

bool same_words(std::string_view a, std::string_view b) { return upper(a) == upper(b); }

}  // namespace

std::optional<FrontEnd> front_end_from_text(std::string_view text) {
  // The last colon separates the port, since an IPv6 address has colons of its own: "[::1]:23"
  // gives the address ::1 and the port 23.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string_view address = text.substr(0, colon);
  const std::string_view port = text.substr(colon + 1);
  if (address.starts_with('[') && address.ends_with(']'))
    address = address.substr(1, address.size() - 2);
  // The address is tested again after its brackets are gone, so "[]:23" is refused. The port is
  // checked for form only, one to five digits, not for its range.
  if (address.empty() || port.empty() || port.size() > 5 ||
      port.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  return FrontEnd{std::string(address), std::string(port)};
}

CallerNumber number_from_synchronet_client(std::string_view report,
                                           const std::vector<FrontEnd>& front_ends) {
  const auto protocol = first_value(report, "PROTOCOL");
  const auto peer = first_value(report, "PEER");
  const auto port = first_value(report, "PORT");
  const auto terminal = first_value(report, "TERMINAL");
  const auto address = first_value(report, "CID");
  if (!protocol || !peer || !port || !terminal || !address)
    return none("the client report lacks one of PROTOCOL, PEER, PORT, TERMINAL and CID");
  if (!same_words(*protocol, "Telnet"))
    return none("a " + shown_briefly(*protocol) + " connection, not one from a modem front end");
  bool trusted = false;
  for (const FrontEnd& front_end : front_ends)
    trusted |= same_words(*peer, front_end.address) && *port == front_end.port;
  if (!trusted) {
    return none("a connection from " + shown_briefly(*peer) + " to port " + shown_briefly(*port) +
                ", not from a modem front end the sysop named");
  }
  if (!same_words(*terminal, "sexpots"))
    return none("the front end's connection did not name itself (terminal " +
                shown_briefly(*terminal) + ")");
  if (is_internet_address(*address))
    return none_for(*address, "is an Internet address, not a caller-ID number");
  return number_from_text(*address);
}

std::string without_country_code(std::string_view digits, std::string_view code) {
  if (code.empty()) return std::string(digits);
  std::string_view rest = digits;
  // The 00 goes only when the code follows it. With code 49, 00495550100 becomes 495550100 here
  // and 5550100 below, while 00445550100 is returned whole.
  if (rest.starts_with("00") && rest.substr(2).starts_with(code)) rest.remove_prefix(2);
  // The size must be greater, not equal, so that the digits 49 with code 49 are not reduced to
  // nothing. Empty digits also fall through and stay empty.
  if (rest.size() > code.size() && rest.starts_with(code))
    return std::string(rest.substr(code.size()));
  return std::string(digits);
}

std::string caller_line_text(const CallerLineFields& fields) {
  char date[16];
  char time[8];
  std::snprintf(date, sizeof date, "%02d-%02d-%04d", fields.when.month, fields.when.day,
                fields.when.year);
  std::snprintf(time, sizeof time, "%02d:%02d", fields.when.hour, fields.when.minute);
  // The blank before the number is written even when the number is empty, so the fields in front
  // of it keep their places.
  return "REM CID " + std::string(date) + " " + fields.time_limit + " " + time + " " + fields.node +
         " " + fields.number;
}

std::string with_caller_line(std::string_view batch, std::string_view caller_line) {
  // The first line as the door reads it gives way; a Ctrl-Z ends it.
  const DosLines lines = dos_lines(batch, TextInput::accept_unix);
  // A batch without lines gives 0, and the caller line then goes in front of whatever bytes there
  // are. With "REM old" and CR LF, 9 bytes give way.
  const std::size_t rest = lines.lines.empty() ? 0 : lines.lines.front().bytes.size();
  // The test for an LF matters for an empty batch or one without line ends, which get CR LF.
  const bool unix_lines = lines.unix_text && batch.find('\n') != std::string_view::npos;
  std::string result(caller_line);
  result += unix_lines ? "\n" : "\r\n";
  result += batch.substr(rest);
  return result;
}

WriteOutcome write_caller_line(std::string_view task, std::string_view caller_line,
                               bool make_missing) {
  const DoorFrameScope frame;
  WriteOutcome outcome;
  Text batch_dir;
  if (!step([&] { open_input(config_channel, config_file_name, TextInput::accept_unix); })) {
    outcome.batch_file = config_file_name;
    outcome.reason = step_reason(frame);
    return outcome;
  }
  const bool have_line = step([&] { batch_dir = read_line(config_channel); });
  step([&] { close_channel(config_channel); });
  if (!have_line) {
    outcome.batch_file = config_file_name;
    outcome.reason = "line 1 (the batch directory): " + step_reason(frame);
    return outcome;
  }
  Config config;
  config.batch_dir = batch_dir;
  outcome.batch_file = door_files(config, task).batch_file;
  // Root (mgetty's login) still, in a node directory of root's own: the batch file is written as
  // the owner of the directory it is written in.
  if (std::string reason; !work_as_owner_of(directory_name(batch_dir), reason)) {
    outcome.reason = reason;
    return outcome;
  }
  if (outcome.batch_file.size() > open_name_limit) {
    outcome.reason = "the name is longer than 255 bytes";
    return outcome;
  }

  // A missing batch file reads as empty.
  std::string old_bytes;
  const DosError read_error = read_whole_file(outcome.batch_file, old_bytes, max_batch_file_size);
  if (read_error != DosError::none && read_error != DosError::file_not_found) {
    outcome.reason = failure_for_a_file(read_error);
    return outcome;
  }
  if (old_bytes.size() > max_batch_file_size) {
    outcome.reason = "larger than 1 MiB: not a node batch file";
    return outcome;
  }
  if (read_error == DosError::file_not_found && !make_missing) {
    outcome.written = outcome.left_missing = true;
    return outcome;
  }

  // From here on a batch file that was there keeps the old caller line unless the new one is
  // written: then its digits are blanked.
  const bool existed = read_error == DosError::none;
  const auto not_written = [&](std::string reason) {
    outcome.reason = std::move(reason);
    if (existed) {
      const Outcome<OldLine> blanked = blank_old_line(outcome.batch_file, old_bytes);
      outcome.old_line = blanked.value;
      outcome.old_line_reason = blanked.problem.value_or("");
    }
    return outcome;
  };

  // The new file is read by the board's user, whoever writes it (root under mgetty in a tree of
  // root's own, or the directory's owner) and under whatever umask: it takes the old file's
  // owner, group and mode, or its directory's, as far as the writer may give them.
  host::EntryAccess access;
  if (const DosError error =
          host::access_of(existed ? outcome.batch_file : directory_name(batch_dir), access);
      error != DosError::none) {
    return not_written("its " + std::string(existed ? "owner and mode" : "directory") + ": " +
                       failure_for_a_file(error));
  }

  step([&] { delete_abandoned_scratch(batch_dir, scratch_stem, scratch_extension); });
  DosError access_error = DosError::none;
  const bool complete = step([&] {
    open_scratch_output(scratch_channel, batch_dir, scratch_stem, scratch_extension);
    write_text(scratch_channel, with_caller_line(old_bytes, caller_line));
    access_error = host::give_access(open_channels().at(scratch_channel).file, access, !existed);
    if (access_error == DosError::none) replace_file(scratch_channel, outcome.batch_file);
  });
  const std::string reason = !complete ? step_reason(frame)
                             : access_error != DosError::none
                                 ? "its owner and mode: " + failure_for_a_file(access_error)
                                 : std::string();
  step([&] { discard_scratch(scratch_channel); });
  if (!complete || access_error != DosError::none) return not_written(reason);
  outcome.written = true;
  return outcome;
}

}  // namespace ploven::sysop
