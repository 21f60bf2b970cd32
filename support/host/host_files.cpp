// The DOS rules of names and entries, the same on every host: a name is cut at its NUL and
// resolved before any operation, what must exist or must not is checked once here, a rename
// never replaces, the device prefixes name the console, and a find matches and orders as DOS
// does.
#include <algorithm>
#include <chrono>

#include "support/host/host.h"
#include "support/host/host_native.h"
#include "support/values/dos_name.h"

namespace ploven::host {
namespace {

// Whether the name still leads to the file held. Nearly always it does, and a look at the name
// tells so without the open that another file under the name needs.
bool still_named(std::string_view name, const File& file) {
  std::string path;
  return resolve_existing(name, path) == DosError::none && native::leads_to_file(path, file);
}

}  // namespace

DosError resolve_name(std::string_view name, std::string& host_path, bool& exists) {
  host_path.clear();
  exists = false;
  return native::resolve(up_to_nul(name), host_path, exists);
}

DosError resolve_existing(std::string_view name, std::string& host_path) {
  bool exists = false;
  if (const DosError error = resolve_name(name, host_path, exists); error != DosError::none)
    return error;
  return exists ? DosError::none : DosError::file_not_found;
}

DosError open_existing(std::string_view name, Access access, Share share, File& file) {
  std::string path;
  if (const DosError error = resolve_existing(name, path); error != DosError::none) return error;
  return native::open_file(path, access, share, file);
}

DosError create_file(std::string_view name, File& file) {
  std::string path;
  bool exists = false;
  if (const DosError error = resolve_name(name, path, exists); error != DosError::none)
    return error;
  return native::create_file(path, file);
}

DosError create_new_file(std::string_view name, File& file) {
  std::string path;
  bool exists = false;
  if (const DosError error = resolve_name(name, path, exists); error != DosError::none)
    return error;
  if (exists) return DosError::file_exists;  // in any letter case
  return native::create_new_file(path, file);
}

DosError delete_unused_file(std::string_view name, bool only_look) {
  std::string path;
  if (const DosError error = resolve_existing(name, path); error != DosError::none) return error;
  return native::delete_unused_file(path, only_look);
}

DosError delete_entry(std::string_view name) {
  std::string path;
  if (const DosError error = resolve_existing(name, path); error != DosError::none) return error;
  return native::delete_file(path);
}

// DOS refuses a rename onto an existing name with access denied, whichever spelling of it the
// new name uses.
DosError rename_entry(std::string_view old_name, std::string_view new_name) {
  std::string old_path, new_path;
  if (const DosError error = resolve_existing(old_name, old_path); error != DosError::none)
    return error;
  bool new_exists = false;
  if (const DosError error = resolve_name(new_name, new_path, new_exists);
      error != DosError::none) {
    return error;
  }
  if (new_exists) return DosError::access_denied;
  return native::rename_no_replace(old_path, new_path);
}

DosError replace_entry(File& from_file, std::string_view from, std::string_view to) {
  std::string from_path, to_path;
  if (const DosError error = resolve_existing(from, from_path); error != DosError::none)
    return error;
  bool to_exists = false;
  if (const DosError error = resolve_name(to, to_path, to_exists); error != DosError::none)
    return error;
  return native::replace_file(from_file, from_path, to_path, to_exists);
}

// The console devices are the process's standard input and standard error; printers and serial
// ports are not the programs' to use.
DosError open_device(std::string_view prefix, Access access, File& file) {
  if (same_name_ignoring_case(prefix, "NULL:")) return native::open_null_device(access, file);
  if (same_name_ignoring_case(prefix, "KYBD:")) {
    return native::duplicate_standard(native::StandardStream::input, file);
  }
  if (same_name_ignoring_case(prefix, "SCRN:") || same_name_ignoring_case(prefix, "CONS:")) {
    return native::duplicate_standard(native::StandardStream::error, file);
  }
  return DosError::invalid_drive;
}

// A file that has lost its name is let go by whoever put the new file in its place, once the new
// one is there: the wait for the old file ends then, the name is looked at, and the wait moves
// to the new file.
DosError lock_named_file(std::string_view name, Access access, Share share, File& file,
                         std::chrono::milliseconds wait, bool& reopened) {
  const std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + wait;
  reopened = false;
  for (;;) {
    const DosError locked = lock_file(file, std::chrono::ceil<std::chrono::milliseconds>(std::max(
                                                deadline - std::chrono::steady_clock::now(),
                                                std::chrono::steady_clock::duration(0))));
    if (locked != DosError::none && locked != DosError::sharing_violation) return locked;
    File current;
    if (still_named(name, file) || open_existing(name, access, share, current) != DosError::none ||
        same_file(current, file)) {
      return locked;
    }
    if (locked == DosError::none) unlock_file(file);
    // Files put in the name's place one after the other for the whole wait: the lock is not
    // had, as if it were held all that time. Writing to the file held would lose the lines.
    if (std::chrono::steady_clock::now() >= deadline) return DosError::sharing_violation;
    file = std::move(current);
    reopened = true;
  }
}

DosError link_target(std::string_view name, LinkTarget& target) {
  std::string path;
  target = LinkTarget();
  if (const DosError error = resolve_existing(name, path); error != DosError::none) return error;
  return native::link_target(path, target);
}

DosError creation_path(const std::string& path, std::string& created, bool& leads_nowhere) {
  created = path;
  leads_nowhere = false;
  return native::creation_path(path, created, leads_nowhere);
}

// The DOS wildcard rules decide, not the host's own, and the entries come in byte order, so a
// search finds the same on every host. No match is no_more_files.
DosError find_listed(std::string_view pattern, FindKind kind, const PatternListing& list,
                     std::vector<std::string>& names) {
  names.clear();
  pattern = up_to_nul(pattern);
  const DosName dos = split_dos_name(pattern);
  if (dos.trailing_separator) return DosError::path_not_found;
  if (dos.components.empty()) return DosError::no_more_files;
  std::vector<native::DirectoryEntry> entries;
  if (const DosError error = list(pattern, entries); error != DosError::none) return error;
  for (native::DirectoryEntry& entry : entries) {
    if (!matches_wildcard(dos.components.back(), entry.name)) continue;
    if (kind == FindKind::normal && !entry.normal_file) continue;
    names.push_back(std::move(entry.name));
  }
  if (names.empty()) return DosError::no_more_files;
  std::sort(names.begin(), names.end());
  return DosError::none;
}

DosError find_files(std::string_view pattern, FindKind kind, std::vector<std::string>& names) {
  return find_listed(pattern, kind, native::list_pattern_directory, names);
}

}  // namespace ploven::host
