// The walk of a DOS-style name over a tree whose names tell letter case apart.
#include "support/host/posix/host_resolver.h"

#include "support/values/dos_name.h"

namespace ploven::host {
namespace {

std::string joined(const std::string& directory, std::string_view component) {
  std::string path = directory;
  if (!path.empty() && path.back() != '/') path += '/';
  path += component;
  return path;
}

// Appends to `path`, a directory, the host spelling of one component inside it: the exact
// spelling when it exists, otherwise the first case-insensitive match in byte order, otherwise
// the component as given (`found` false). The path grows in place, with no copy per component.
DosError append_component(const EntryTree& tree, std::string& path, const std::string& component,
                          bool& found) {
  const std::size_t directory_size = path.size();
  if (!path.empty() && path.back() != '/') path += '/';
  const bool separated = path.size() > directory_size;
  path += component;
  if (const DosError error = tree.has_entry(path, found); error != DosError::none || found)
    return error;
  if (component == "." || component == "..") return DosError::none;

  std::vector<std::string> entries;
  path.resize(directory_size);
  if (const DosError error = tree.entry_names(path, entries); error != DosError::none) {
    return error;
  }
  const std::string* spelling = &component;
  for (const std::string& entry : entries) {
    if (same_name_ignoring_case(entry, component) && (!found || entry < *spelling)) {
      spelling = &entry;
      found = true;
    }
  }
  if (separated) path += '/';
  path += *spelling;
  return DosError::none;
}

}  // namespace

// A trailing separator names a directory, which no file operation accepts.
DosError resolve_in(const EntryTree& tree, std::string_view name, std::string& host_path,
                    bool& exists) {
  const DosName dos = split_dos_name(name);
  if (dos.has_drive || dos.trailing_separator) return DosError::path_not_found;
  std::string path = dos.absolute ? "/" : "";
  if (dos.components.empty()) {
    if (!dos.absolute) return DosError::file_not_found;  // no name at all
    host_path = path;
    exists = true;
    return DosError::none;
  }
  for (std::size_t i = 0; i < dos.components.size(); ++i) {
    const bool last = i + 1 == dos.components.size();
    bool found = false;
    if (const DosError error = append_component(tree, path, dos.components[i], found);
        error != DosError::none) {
      return error;
    }
    // A new file keeps the spelling it was given.
    if (!found && !last) return DosError::path_not_found;
    if (last) exists = found;
  }
  host_path = std::move(path);
  return DosError::none;
}

// A normal search sees plain files only and leaves out the hidden dot files.
DosError list_pattern_directory_in(const EntryTree& tree, std::string_view pattern,
                                   std::vector<native::DirectoryEntry>& entries) {
  const DosName dos = split_dos_name(pattern);
  if (dos.has_drive) return DosError::path_not_found;
  std::string directory = ".";
  if (const std::size_t cut = pattern.find_last_of("\\/"); cut != std::string_view::npos) {
    std::string_view directory_name = pattern.substr(0, cut);
    while (!directory_name.empty() && is_dos_separator(directory_name.back())) {
      directory_name.remove_suffix(1);
    }
    if (directory_name.empty()) {
      directory.assign(1, '/');
    } else {
      bool exists = false;
      if (const DosError error = resolve_in(tree, directory_name, directory, exists);
          error != DosError::none) {
        return error;
      }
      if (!exists) return DosError::path_not_found;
    }
  }
  std::vector<std::string> names;
  if (const DosError error = tree.entry_names(directory, names); error != DosError::none) {
    return error;
  }
  for (std::string& name : names) {
    const bool normal = name.front() != '.' && tree.is_plain_file(joined(directory, name));
    entries.push_back({std::move(name), normal});
  }
  return DosError::none;
}

}  // namespace ploven::host
