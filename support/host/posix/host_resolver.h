// The resolver of a host whose file system tells letter case apart: a DOS-style name walked
// component by component over a tree of entries, each component found case-insensitively. The
// POSIX host walks its file system with it; the fuzz targets walk their board in memory with the
// same code, so what they fuzz is the resolver that the programs run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/host/host_native.h"

namespace ploven::host {

// What the walk asks of the tree it walks, by host path; an empty path is the current directory.
struct EntryTree {
  virtual ~EntryTree() = default;
  // Whether an entry stands at `path`, a link counting as itself. None is no error; a file on
  // the way or a component too long is the host's error for it.
  virtual DosError has_entry(const std::string& path, bool& found) const = 0;
  // Every entry name of the directory but "." and "..", in any order; a missing directory is
  // path_not_found.
  virtual DosError entry_names(const std::string& directory,
                               std::vector<std::string>& names) const = 0;
  // Whether the entry at `path` is a plain file, a link counting as what it leads to.
  virtual bool is_plain_file(const std::string& path) const = 0;
};

// The host path of a name already cut at its NUL byte (see host::resolve_name): an exact
// spelling first, else the first entry in byte order that differs only in letter case; a new
// last component keeps the spelling given.
DosError resolve_in(const EntryTree& tree, std::string_view name, std::string& host_path,
                    bool& exists);

// The entries of the directory that the last component of `pattern` is looked for in (see
// native::list_pattern_directory).
DosError list_pattern_directory_in(const EntryTree& tree, std::string_view pattern,
                                   std::vector<native::DirectoryEntry>& entries);

}  // namespace ploven::host
