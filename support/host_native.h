// What each host file gives the host-neutral DOS rules of host_files.cpp: the resolver, and
// operations on host paths that a name has already been resolved to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host.h"

namespace ploven::host::native {

// The host path of a name already cut at its NUL byte (see host::resolve_name).
DosError resolve(std::string_view name, std::string& host_path, bool& exists);

// Whether the path's last component is a symbolic link, and then the file it leads to (see
// host::link_target).
DosError link_target(const std::string& path, LinkTarget& target);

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

// Writes the bytes at `offset`, or at the handle's own position when it is negative; a full
// disk is a short write and no error, as on DOS.
DosError write_bytes(File& file, std::int64_t offset, std::span<const std::uint8_t> bytes,
                     std::size_t& written);

// The null device, opened for `access`.
DosError open_null_device(Access access, File& file);

// A handle of its own on the process's standard input or standard error.
enum class StandardStream { input, error };
DosError duplicate_standard(StandardStream stream, File& file);

// One try of the whole-file lock; a lock held through another handle is sharing_violation.
DosError try_lock(File& file, LockKind kind);

// An entry of the directory a find pattern searches: its host name, and whether the normal
// search of delete sees it (a plain file, neither hidden nor a system file).
struct DirectoryEntry {
  std::string name;
  bool normal_file = false;
};

// The entries of the directory that the last component of `pattern` is looked for in, "." and
// ".." left out; a missing directory is path_not_found.
DosError list_pattern_directory(std::string_view pattern, std::vector<DirectoryEntry>& entries);

}  // namespace ploven::host::native
