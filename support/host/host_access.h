// Who may read a file: the owner, group and permission bits of one entry, given to another, so
// that a file one program makes for another (as root, under any umask) is readable by the one
// that reads it.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/values/dos_error.h"

namespace ploven::host {

struct EntryAccess {
  bool known = false;  // false on a host that keeps no such bits (Windows: the ACLs inherit)
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  std::uint32_t mode = 0;  // the permission bits alone
};

// The access of the file or directory `name` (a DOS name, resolved as every open resolves it).
DosError access_of(std::string_view name, EntryAccess& access);

class File;
// Gives the file open on `file` the owner, group and mode of `access`, through its handle and
// never through a name that another user could point elsewhere meanwhile; for the access of a
// directory (`from_directory`), the mode without its execute bits, and read and write for the
// owner always. A change of owner that the host refuses (not run as root) leaves the owner as it
// is: the file is then the caller's own, and its mode still lets the others read it as they read
// the original.
DosError give_access(File& file, const EntryAccess& access, bool from_directory = false);

}  // namespace ploven::host
