// Listing a removed number so that no kill leaves half a removal.
#include "sysop/removal_note.h"

#include <utility>

#include "support/host/whole_file.h"
#include "support/values/number_key.h"
#include "sysop/commands.h"

namespace ploven::sysop {
namespace {

bool holds_key(const TextLines& lines, std::string_view key) {
  std::string storage;
  for (const TextLine& line : lines.lines) {
    if (number_key_in(line.text, storage) == key) return true;
  }
  return false;
}

}  // namespace

RemovalNote::RemovalNote(std::string list_name, std::string key, const TextLines& register_lines,
                         const host::EntryAccess& register_access)
    : name_(std::move(list_name)), key_(std::move(key)), access_(register_access) {
  const DosError opened =
      host::open_existing(name_, host::Access::read_write, host::Share::compatibility, list_);
  if (opened == DosError::file_not_found) return;
  if (opened != DosError::none)
    fail(exit_findings, name_ + ": cannot be written, so the rebuild would put the number back");
  existed_ = true;
  // Empty, it may be one that a remove killed at once made, before it gave it the register's
  // owner and mode.
  std::uint64_t size = 0;
  if (host::file_size(list_, size) == DosError::none && size == 0)
    host::give_access(list_, access_);
  int matches = 0;
  std::uint64_t last_match = 0;
  const RemovalListScan scan =
      scan_removal_list(list_, 0, [&](std::string_view listed, std::uint64_t start) {
        if (listed != key_) return;
        ++matches;
        last_match = start;
      });
  if (scan.end.reason == LineStreamEnd::Reason::too_long) {
    fail(exit_findings, name_ + ": line " + std::to_string(scan.end.lines) +
                            " is longer than a number can be (over " +
                            std::to_string(max_removal_line_length()) +
                            " bytes); mend the line, then remove the number again");
  }
  if (scan.end.reason == LineStreamEnd::Reason::read_failed)
    fail(exit_findings, name_ + ": cannot be read, so the rebuild would put the number back");
  // The pending line counts for this number only as it is settled.
  const bool pending_is_key = scan.pending && scan.pending->key == key_;
  listed_ = matches > (pending_is_key && last_match == scan.pending->line_start ? 1 : 0);
  append_at_ = scan.append_at;
  last_line_ended_ = scan.last_line_ended;
  at_ctrl_z_ = scan.end.reason == LineStreamEnd::Reason::ctrl_z;
  if (scan.pending) settle(scan, register_lines);
}

void RemovalNote::settle(const RemovalListScan& scan, const TextLines& register_lines) {
  const RemovalListScan::Pending& pending = *scan.pending;
  // The register replaced: the number stays listed. The old register still in place: the
  // removal never happened, and its line goes.
  const bool finished = !holds_key(register_lines, pending.key);
  const std::uint64_t length = finished ? pending.mark_start : pending.line_start;
  cut_at(length);
  if (finished && pending.key == key_) listed_ = true;
  append_at_ = length;
  last_line_ended_ = true;
  at_ctrl_z_ = false;
}

void RemovalNote::cut_at(std::uint64_t length) {
  if (host::truncate_file(list_, length) != DosError::none ||
      host::flush_file(list_) != DosError::none) {
    fail(exit_findings,
         name_ + ": cannot be written (the disk full?), so the rebuild would put the number back");
  }
}

void RemovalNote::begin() {
  if (listed_) return;
  if (!existed_) {
    if (host::create_new_file(name_, list_) != DosError::none) {
      fail(exit_findings, name_ + ": cannot be made, so the rebuild would put the number back");
    }
    created_ = true;
    // Made by root working as someone else, or under any umask: the register's owner and mode,
    // so that whoever may remove from the register may list there.
    if (host::give_access(list_, access_) != DosError::none) {
      take_back();
      fail(exit_findings, name_ + ": cannot be given the register's owner and mode");
    }
  }
  const std::string line_end = "\r\n";
  const std::string before = last_line_ended_ ? "" : line_end;
  mark_at_ = append_at_ + before.size() + key_.size() + line_end.size();
  began_ = true;
  if (!write_end_at(list_, append_at_,
                    before + key_ + line_end + std::string(removal_pending_mark) + line_end)) {
    take_back();
    fail(exit_findings,
         name_ + ": cannot be written (the disk full?), so the rebuild would put the number back");
  }
}

bool RemovalNote::finish() {
  if (!began_) return true;
  return host::truncate_file(list_, mark_at_) == DosError::none &&
         host::flush_file(list_) == DosError::none;
}

void RemovalNote::take_back() {
  if (!began_ && !created_) return;
  began_ = false;
  if (created_) {
    list_ = host::File();
    host::delete_entry(name_);
    created_ = false;
    return;
  }
  // The bytes after a Ctrl-Z, which no reader saw, do not come back; the Ctrl-Z does.
  write_end_at(list_, append_at_, at_ctrl_z_ ? "\x1a" : "");
}

}  // namespace ploven::sysop
