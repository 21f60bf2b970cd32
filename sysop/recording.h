// The effects of a run kept as a record instead of made: the real files are only read, and what
// the run would write, cut, make, replace, rename or delete is kept as edits over them. The sysop's
// tool mounts it to explain a door run with the door's own steps.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/channels/effects.h"

namespace ploven::sysop {

// One file as the recorded run leaves it, by its host path: the first `kept` bytes of the real
// file at `source` (the file itself, or one the run renamed to it), then the bytes `added`.
struct FileEdit {
  std::string file;
  bool existed = false;  // before the run
  bool exists = false;   // after it
  std::uint64_t old_size = 0;
  std::shared_ptr<host::File> old_file;  // the real file before the run, to read only
  std::string source;                    // empty: no real bytes are kept
  std::shared_ptr<host::File> source_file;
  std::uint64_t kept = 0;
  std::string added;
};

// A lock that another process holds now, which the run would wait for.
struct LockWait {
  std::string file;
  std::chrono::milliseconds wait{0};
};

// Whether the user that runs the door may open, make or remove what the run touches: the host
// path and what is wanted of it; none when the user may.
struct RightsCheck {
  std::function<DosError(const std::string& path, host::Access access)> open;
  std::function<DosError(const std::string& path)> create;  // an entry made (or replaced) there
  std::function<DosError(const std::string& path)> remove;  // an entry removed from there
};

class Recording final : public Effects {
 public:
  explicit Recording(RightsCheck rights = {}) : rights_(std::move(rights)) {}

  // In the order the run first touched the files.
  const std::deque<FileEdit>& edits() const { return edits_; }
  const std::vector<LockWait>& lock_waits() const { return lock_waits_; }

  DosError open_for_read(std::string_view name, host::Share share, Channel& channel) override;
  DosError open_for_write(std::string_view name, host::Access access, host::Share share,
                          Channel& channel) override;
  DosError create_new(std::string_view name, Channel& channel) override;
  DosError write_at(Channel& channel, std::uint64_t offset, std::span<const std::uint8_t> bytes,
                    std::size_t& written) override;
  DosError read_at(Channel& channel, std::uint64_t offset, std::span<std::uint8_t> buffer,
                   std::size_t& got) override;
  DosError size(Channel& channel, std::uint64_t& size) override;
  DosError truncate(Channel& channel, std::uint64_t length) override;
  DosError lock(Channel& channel, std::chrono::milliseconds wait, host::LockKind kind) override;
  DosError lock_named(Channel& channel, std::chrono::milliseconds wait, bool& reopened) override;
  DosError unlock(Channel& channel) override;
  DosError close(Channel& channel) override;
  DosError replace(Channel& from, std::string_view to) override;
  DosError rename(std::string_view old_name, std::string_view new_name) override;
  DosError remove(std::string_view name) override;
  DosError remove_unused(std::string_view name) override;
  DosError find_files(std::string_view pattern, host::FindKind kind,
                      std::vector<std::string>& names) override;

 private:
  FileEdit* edit_of(const std::string& path);
  // The host path that an operation on `name` acts on: the entry itself, or with `through_link`
  // (an open that makes a missing file) the missing file that a link there leads to.
  DosError place_of(std::string_view name, bool through_link, std::string& path, bool& exists);
  DosError touch(std::string_view name, FileEdit*& edit, bool through_link = false);
  DosError bring_in(FileEdit& edit, std::uint64_t offset);

  RightsCheck rights_;
  std::uint64_t size_limit_ = host::file_size_limit();
  std::deque<FileEdit> edits_;  // stays where it is as it grows
  std::vector<LockWait> lock_waits_;
};

// The bytes of an edited file from `offset` on, as the run leaves it: the kept real bytes are
// read from the real file.
DosError read_edited(const FileEdit& edit, std::uint64_t offset, std::span<std::uint8_t> buffer,
                     std::size_t& got);

// Whether the run leaves the file other than it was (a file written with its own bytes again is
// not changed).
bool changes_file(const FileEdit& edit);

// The whole of the file after the run (for a file the run rewrites, which is small: the drop
// file).
DosError edited_bytes(const FileEdit& edit, std::string& bytes);

}  // namespace ploven::sysop
