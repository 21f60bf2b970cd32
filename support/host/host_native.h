// The primitives each host file gives the host-neutral rules of host_files.cpp, host_handles.cpp
// and host_process.cpp: the resolver, operations on host paths that a name has already been
// resolved to, single transfers on an open handle, and the process's own streams and facts.
// Nothing here decides a DOS rule that both hosts share; that is done once above.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/host/host.h"

namespace ploven::host::native {

// The host path of a name already cut at its NUL byte (see host::resolve_name); on POSIX the
// walk of host_resolver.h over the file system.
DosError resolve(std::string_view name, std::string& host_path, bool& exists);

// Whether the path's last component is a symbolic link, and then the file it leads to (see
// host::link_target).
DosError link_target(const std::string& path, LinkTarget& target);

// Where a create through the path makes its file (see host::creation_path).
DosError creation_path(const std::string& path, std::string& created, bool& leads_nowhere);

// Opens an existing path; a directory, a FIFO or a device other than the null device is
// access_denied.
DosError open_file(const std::string& path, Access access, Share share, File& file);

// Opens the path read and write, creating the file when it is missing.
DosError create_file(const std::string& path, File& file);

// Creates the file exclusively, never through an existing entry (a link included), readable by
// its owner alone, and takes the lock that marks it in use; a name taken meanwhile is
// file_exists.
DosError create_new_file(const std::string& path, File& file);

// Deletes the plain file when no handle holds its in-use lock (sharing_violation otherwise,
// access_denied for anything but a plain file); with `only_look` nothing is deleted.
DosError delete_unused_file(const std::string& path, bool only_look);

// Deletes the file; a directory or a read-only file is access_denied.
DosError delete_file(const std::string& path);

// Renames, refusing to replace: a new path that exists is access_denied.
DosError rename_no_replace(const std::string& old_path, const std::string& new_path);

// Moves the file open on `from_file`, at `from_path`, over `to_path`, giving it the rights of
// what stood there; a `from_path` that no longer names that file is file_not_found.
DosError replace_file(File& from_file, const std::string& from_path, const std::string& to_path,
                      bool to_exists);

// The null device, opened for `access`.
DosError open_null_device(Access access, File& file);

// A handle of its own on the process's standard input or standard error.
enum class StandardStream { input, output, error };
DosError duplicate_standard(StandardStream stream, File& file);

// Closes the handle; the handle is gone afterwards whatever the result.
DosError close_handle(std::intptr_t handle);

// Whether the handle is open on a disk file, one that reading comes to the end of and that has
// a position and a size (not a device or a pipe).
bool is_disk_file(const File& file);
bool is_character_device(const File& file);

// One transfer: what the host gives or takes in one call, `got` 0 at the end of the file. The
// positioned ones leave the handle's own position where it was.
DosError read_some(File& file, std::span<std::uint8_t> buffer, std::size_t& got);
DosError read_some_at(File& file, std::uint64_t offset, std::span<std::uint8_t> buffer,
                      std::size_t& got);
// A full disk is handle_disk_full.
DosError write_some(File& file, std::span<const std::uint8_t> bytes, std::size_t& written);
DosError write_some_at(File& file, std::uint64_t offset, std::span<const std::uint8_t> bytes,
                       std::size_t& written);

// On a disk file, `offset` and `length` no more than the largest signed 64-bit number.
DosError seek(File& file, std::uint64_t offset);
// A device or pipe has no size: 0, found in the same look at the handle.
DosError size_of(File& file, std::uint64_t& size);
// The end of the file moves; the handle's position stays where it was.
DosError truncate(File& file, std::uint64_t length);
// To the disk itself; a file system that cannot do so has nothing to flush.
DosError flush(File& file);

bool same_file(const File& a, const File& b);
// Whether `path`, its links followed, leads to the file open on `file`: what an open of the path
// and same_file would find, looked up without opening it.
bool leads_to_file(const std::string& path, const File& file);

// The bytes a lock covers: the file's own, as far as any file grows, or the one byte past them
// where the writers waiting for the file's lock queue (see host::lock_file).
enum class LockRange { data, turnstile };
inline constexpr std::uint64_t turnstile_offset = std::uint64_t(1) << 62;

// One try of a lock; a lock held through another handle is sharing_violation.
DosError try_lock(File& file, LockKind kind, LockRange range = LockRange::data);
// Waits for a lock until it is had or `deadline` has passed (sharing_violation): in the host's
// own queue of waiters, which wakes them as it is let go, where the wait can be cut off at the
// deadline; elsewhere by trying again every millisecond (try_lock_until).
DosError wait_for_lock(File& file, LockKind kind, LockRange range,
                       std::chrono::steady_clock::time_point deadline);
inline DosError try_lock_until(File& file, LockKind kind, LockRange range,
                               std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const DosError error = try_lock(file, kind, range);
    if (error != DosError::sharing_violation) return error;
    if (std::chrono::steady_clock::now() >= deadline) return DosError::sharing_violation;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}
// Unlocking a handle that holds no lock changes nothing.
DosError unlock(File& file, LockRange range = LockRange::data);

// An entry of the directory a find pattern searches: its host name, and whether the normal
// search of delete sees it (a plain file, neither hidden nor a system file).
struct DirectoryEntry {
  std::string name;
  bool normal_file = false;
};

// The entries of the directory that the last component of `pattern` is looked for in, "." and
// ".." left out; a missing directory is path_not_found.
DosError list_pattern_directory(std::string_view pattern, std::vector<DirectoryEntry>& entries);

// The local clock, and the local time at a moment of the UTC clock (see host::local_time_at);
// the start of 1980 when the host cannot tell.
LocalTime local_time();
LocalTime local_time_at(std::int64_t seconds);

// The host's environment block, entries of the form name=value, in order.
std::vector<std::string> environment();

// Writes all of the bytes to the process's standard output or standard error, as far as it
// takes them: a stream that is gone has no one to tell.
void write_standard(StandardStream stream, std::string_view bytes);

// The command tail as host::command_tail_text describes it.
std::string command_tail(int argc, char** argv);

// The largest size a file this process writes may grow to (host_facts_*.cpp).
std::uint64_t file_size_limit();

}  // namespace ploven::host::native

namespace ploven::host {

// host::find_files over the entries that `list` gives for the pattern (list_pattern_directory
// on the host, the tree's own listing for a tree in memory).
using PatternListing =
    std::function<DosError(std::string_view pattern, std::vector<native::DirectoryEntry>& entries)>;
DosError find_listed(std::string_view pattern, FindKind kind, const PatternListing& list,
                     std::vector<std::string>& names);

}  // namespace ploven::host
