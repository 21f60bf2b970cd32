// Reading the list of removed numbers.
#include "rebuild/removal_list.h"

#include <string>

#include "support/dos_failure.h"
#include "support/number_key.h"
#include "support/runtime.h"
#include "support/text.h"

namespace ploven {

std::size_t max_removal_line_length() { return max_text_length; }

RemovalListScan scan_removal_list(
    host::File& file, std::uint64_t from,
    const std::function<void(std::string_view key, std::uint64_t start)>& take) {
  RemovalListScan scan;
  // The last line read, and the number line before it: a mark after a number makes it pending.
  struct Seen {
    bool mark = false;
    bool ended = true;
    std::uint64_t start = 0;
    std::string key;
  };
  std::optional<Seen> before_last, last;
  std::string storage;
  scan.end = stream_dos_lines(file, from, max_removal_line_length(), [&](const StreamedLine& line) {
    before_last = std::move(last);
    last = Seen{line.text == removal_pending_mark, line.ended, line.start, {}};
    if (last->mark) return;
    last->key = std::string(number_key_in(line.text, storage));
    take(last->key, line.start);
  });
  scan.append_at = scan.end.at;
  scan.last_line_ended = !last || last->ended;
  scan.resume_at = scan.append_at;
  if (last && !last->ended) scan.resume_at = last->start;
  if (last && last->mark && last->ended && before_last && !before_last->mark) {
    scan.pending = RemovalListScan::Pending{before_last->key, before_last->start, last->start};
    scan.resume_at = before_last->start;
  }
  return scan;
}

bool RemovalList::holds(const LineKey& key) const {
  if (keys_.size() == 0) return false;
  // A line of digits alone is its own key.
  if (key.code != 0) return keys_.contains(key);
  std::string storage;
  return keys_.contains(number_key_in(key.text, storage));
}

void RemovalList::take_key(std::string_view key) {
  if (!key.empty()) keys_.add(LineSet::key_of(key));
}

void RemovalList::forget() {
  keys_ = LineSet();
  resume_at_ = 0;
  lines_before_ = 0;
}

void RemovalList::read_added() {
  host::File file;
  const DosError opened =
      host::open_existing(name_, host::Access::read, host::Share::deny_none, file);
  // A missing list is the usual case: no number is removed, or none since it was deleted.
  if (opened == DosError::file_not_found) {
    forget();
    return;
  }
  if (opened != DosError::none) raise_dos_failure(opened, Site::current());
  std::uint64_t size = 0;
  if (const DosError error = host::file_size(file, size); error != DosError::none)
    raise_dos_failure(error, Site::current());
  // Shorter than read: lines were deleted by hand, so what it holds now is read anew.
  if (size < resume_at_) forget();
  if (size == resume_at_) return;
  const RemovalListScan scan = scan_removal_list(
      file, resume_at_, [&](std::string_view key, std::uint64_t) { take_key(key); });
  if (scan.end.reason == LineStreamEnd::Reason::too_long) {
    write_console(std::string(name_) + ": line " + std::to_string(lines_before_ + scan.end.lines) +
                  " is longer than a number can be (over " +
                  std::to_string(max_removal_line_length()) +
                  " bytes): the rebuild cannot tell which numbers stay out; mend the line");
    console_line_end();
    runtime_error(errors::text_too_long, Site::current());
  }
  if (scan.end.reason == LineStreamEnd::Reason::read_failed)
    raise_dos_failure(scan.end.error, Site::current());
  // The lines from resume_at on are read again next time; the mark line counts among them.
  std::uint64_t again = 0;
  if (scan.pending)
    again = 2;
  else if (!scan.last_line_ended)
    again = 1;
  lines_before_ += scan.end.lines - again;
  resume_at_ = scan.resume_at;
}

}  // namespace ploven
