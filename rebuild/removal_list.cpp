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

RemovalListScan RemovalListTrail::finish(host::File& file, const LineStreamEnd& end) {
  RemovalListScan scan;
  scan.end = end;
  const Seen& final_line = seen_[last_];
  const Seen& before = seen_[last_ ^ 1];
  scan.append_at = end.at;
  scan.last_line_ended = lines_ == 0 || final_line.ended;
  scan.resume_at = scan.append_at;
  if (lines_ > 0 && !final_line.ended) scan.resume_at = final_line.start;
  if (lines_ > 1 && final_line.mark && final_line.ended && !before.mark) {
    std::string text(before.size, '\0');
    std::size_t got = 0;
    const DosError error = host::read_file_at(
        file, before.start, {reinterpret_cast<std::uint8_t*>(text.data()), text.size()}, got);
    if (error != DosError::none || got != text.size()) {
      scan.end.reason = LineStreamEnd::Reason::read_failed;
      scan.end.error = error != DosError::none ? error : DosError::read_fault;
      return scan;
    }
    scan.pending = RemovalListScan::Pending{std::string(number_key_in(text, storage_)),
                                            before.start, final_line.start};
    scan.resume_at = before.start;
  }
  return scan;
}

bool RemovalList::holds(const LineKey& key) const {
  if (!keys_read_) {
    // What was read is still in the file: a list only grows, and a shorter one is read anew.
    keys_read_ = true;
    host::File file;
    if (host::open_existing(name_, host::Access::read, host::Share::deny_none, file) ==
        DosError::none) {
      scan_removal_list(file, 0, [&](std::string_view listed, std::uint64_t) {
        if (!listed.empty()) keys_.insert(LineSet::key_of(listed));
      });
    }
  }
  // A line of digits alone is its own key.
  if (key.code != 0) return keys_.contains(key);
  std::string storage;
  return keys_.contains(LineSet::key_of(number_key_in(key.text, storage)));
}

void RemovalList::take_key(std::string_view key, const NumberSink& sink) {
  if (key.empty()) return;
  any_ = true;
  if (keys_read_) keys_.insert(LineSet::key_of(key));
  const std::uint64_t code = number_code(key);
  if (code != 0 && sink.number) sink.number(code);
}

namespace {

// Room for the numbers of `bytes` of the list at the usual length of a line, instead of growing
// to them.
std::size_t numbers_in(std::uint64_t bytes) { return static_cast<std::size_t>(bytes / 12); }

}  // namespace

std::size_t RemovalList::numbers_expected() const {
  host::File file;
  std::uint64_t size = 0;
  if (host::open_existing(name_, host::Access::read, host::Share::deny_none, file) !=
          DosError::none ||
      host::file_size(file, size) != DosError::none)
    return 0;
  return numbers_in(size);
}

void RemovalList::forget() {
  any_ = false;
  keys_ = LineSet();
  keys_read_ = false;
  resume_at_ = 0;
  lines_before_ = 0;
}

RemovalList::Reading RemovalList::read_added(const NumberSink& sink) {
  host::File file;
  const DosError opened =
      host::open_existing(name_, host::Access::read, host::Share::deny_none, file);
  // A missing list is the usual case: no number is removed, or none since it was deleted.
  if (opened == DosError::file_not_found) {
    const bool had = any_;
    forget();
    return {.anew = had};
  }
  if (opened != DosError::none) raise_dos_failure(opened, Site::current());
  std::uint64_t size = 0;
  if (const DosError error = host::file_size(file, size); error != DosError::none)
    raise_dos_failure(error, Site::current());
  // Shorter than read: lines were deleted by hand, so what it holds now is read anew.
  Reading reading{.anew = size < resume_at_ && any_};
  if (size < resume_at_) forget();
  if (size == resume_at_) return reading;
  if (sink.room) sink.room(numbers_in(size - resume_at_));
  const RemovalListScan scan =
      scan_removal_list(file, resume_at_, [&](std::string_view key, std::uint64_t) {
        reading.added = reading.added || !key.empty();
        take_key(key, sink);
      });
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
  return reading;
}

}  // namespace ploven
