// Reading the list of removed numbers.
#include "rebuild/removal_list.h"

#include <array>
#include <string>

#include "support/channels/dos_failure.h"
#include "support/run/runtime.h"
#include "support/values/number_key.h"
#include "support/values/text.h"

namespace ploven {

std::size_t max_removal_line_length() { return max_text_length; }

RemovalListScan scan_removal_list(
    host::File& file, std::uint64_t from,
    const std::function<void(std::string_view key, std::uint64_t start)>& take) {
  RemovalListScan scan;
  // The last line read, and the line before it: a mark after a number makes it pending. Two
  // places used in turn, so that a line's key is copied once, into room kept from line to line.
  struct Seen {
    bool mark = false;
    bool ended = true;
    std::uint64_t start = 0;
    std::string key;
  };
  std::array<Seen, 2> seen;
  std::size_t last = 0;
  std::uint64_t lines = 0;
  std::string storage;
  scan.end = stream_dos_lines(file, from, max_removal_line_length(), [&](const StreamedLine& line) {
    last ^= 1;
    ++lines;
    Seen& now = seen[last];
    now.mark = line.text == removal_pending_mark;
    now.ended = line.ended;
    now.start = line.start;
    if (now.mark) return;
    now.key.assign(number_key_in(line.text, storage));
    take(now.key, line.start);
  });
  const Seen& final_line = seen[last];
  const Seen& before = seen[last ^ 1];
  scan.append_at = scan.end.at;
  scan.last_line_ended = lines == 0 || final_line.ended;
  scan.resume_at = scan.append_at;
  if (lines > 0 && !final_line.ended) scan.resume_at = final_line.start;
  if (lines > 1 && final_line.mark && final_line.ended && !before.mark) {
    scan.pending = RemovalListScan::Pending{before.key, before.start, final_line.start};
    scan.resume_at = before.start;
  }
  return scan;
}

bool RemovalList::holds_listed(const LineKey& key) const {
  // A line of digits alone is its own key.
  if (key.code != 0) return may_hold(key.hash) && keys_.contains(key);
  std::string storage;
  const LineKey listed = LineSet::key_of(number_key_in(key.text, storage));
  return may_hold(listed.hash) && keys_.contains(listed);
}

void RemovalList::take_key(std::string_view key) {
  if (key.empty()) return;
  const LineKey listed = LineSet::key_of(key);
  keys_.add(listed);
  filter_add(listed.hash);
  any_ = true;
}

void RemovalList::start_filter(std::uint64_t list_size) {
  // Eight bits for each number of a list of lines of the usual length, a number of them for a
  // short list; up to twice as many numbers fit before the filter says "maybe" too often.
  const std::uint64_t numbers = list_size / 12 + 64;
  std::uint64_t bits = 64;
  while (bits < 8 * numbers) bits *= 2;
  filter_.assign(static_cast<std::size_t>(bits / 64), 0);
  filter_mask_ = bits / 64 - 1;
  filter_room_ = static_cast<std::size_t>(bits / 4);
}

void RemovalList::filter_add(std::uint64_t hash) {
  if (filter_.empty()) return;
  if (filter_room_ == 0) {
    filter_.clear();
    return;
  }
  --filter_room_;
  filter_waiting_.next() = hash;
  filter_waiting_.hold(
      [this](std::uint64_t waiting) { __builtin_prefetch(filter_.data() + filter_word(waiting)); },
      SetFilterBits{*this});
}

void RemovalList::settle_filter() { filter_waiting_.pass_all(SetFilterBits{*this}); }

void RemovalList::forget() {
  keys_ = LineSet();
  any_ = false;
  filter_.clear();
  resume_at_ = 0;
  lines_before_ = 0;
}

bool RemovalList::read_added() {
  host::File file;
  const DosError opened =
      host::open_existing(name_, host::Access::read, host::Share::deny_none, file);
  // A missing list is the usual case: no number is removed, or none since it was deleted.
  if (opened == DosError::file_not_found) {
    const bool had = any_;
    forget();
    return had;
  }
  if (opened != DosError::none) raise_dos_failure(opened, Site::current());
  std::uint64_t size = 0;
  if (const DosError error = host::file_size(file, size); error != DosError::none)
    raise_dos_failure(error, Site::current());
  // Shorter than read: lines were deleted by hand, so what it holds now is read anew.
  const bool anew = size < resume_at_ && any_;
  if (size < resume_at_) forget();
  if (size == resume_at_) return anew;
  // Room for the numbers of a list read from its start, at the usual length of a line, instead
  // of growing to them.
  if (resume_at_ == 0) {
    keys_.reserve_numbers(static_cast<std::size_t>(size / 12));
    start_filter(size);
  }
  const bool had = any_;
  any_ = false;
  const RemovalListScan scan = scan_removal_list(
      file, resume_at_, [&](std::string_view key, std::uint64_t) { take_key(key); });
  settle_filter();
  if (scan.end.reason == LineStreamEnd::Reason::too_long) {
    // Once: the stop's own appends read the list again and stop at the same line.
    if (told_too_long_) runtime_error(errors::text_too_long, Site::current());
    told_too_long_ = true;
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
  const bool grew = any_;
  any_ = any_ || had;
  return grew || anew;
}

}  // namespace ploven
