// The walk of a DOS-style name over a tree whose names tell letter case apart.
#include "support/host_resolver.h"

#include "support/dos_name.h"

namespace ploven::host {
namespace {

std::string joined(const std::string& directory, std::string_view component) {
  std::string path = directory;
  if (!path.empty() && path.back() != '/') path += '/';
  path += component;
  return path;
}

// The host spelling of one component inside `directory`: the exact spelling when it exists,
// otherwise the first case-insensitive match in byte order; `found` false when there is none.
DosError find_component(const EntryTree& tree, const std::string& directory,
                        const std::string& component, std::string& spelling, bool& found) {
  found = false;
  if (const DosError error = tree.has_entry(joined(directory, component), found);
      error != DosError::none || found) {
    if (found) spelling = component;
    return error;
  }
  if (component == "." || component == "..") return DosError::none;

  std::vector<std::string> entries;
  if (const DosError error = tree.entry_names(directory, entries); error != DosError::none) {
    return error;
  }
  for (const std::string& entry : entries) {
    if (same_name_ignoring_case(entry, component) && (!found || entry < spelling)) {
      spelling = entry;
      found = true;
    }
  }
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
    const std::string& component = dos.components[i];
    const bool last = i + 1 == dos.components.size();
    std::string spelling;
    bool found = false;
    if (const DosError error = find_component(tree, path, component, spelling, found);
        error != DosError::none) {
      return error;
    }
    if (!found) {
      if (!last) return DosError::path_not_found;
      spelling = component;  // a new file keeps the spelling it was given
    }
    path = joined(path, spelling);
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
