// The rule of every file our programs write, over POSIX: where another user can write in its
// directory, the file is never reached through a symbolic link or a name of several (a hard
// link), and it is a plain file, never a device, FIFO, socket or directory. Someone else could
// have put any of those there, to turn the write onto a file of ours or of root's.
#pragma once

#include <sys/stat.h>

#include <string>

#include "support/host/host.h"

namespace ploven::host::native {

// Whether a user other than this process's own and root can make or replace entries in the
// directory described by `directory`: it belongs to another user, or everyone may write in it
// (sticky or not: a name not taken yet is anyone's), or its group may and that group holds
// another user (by /etc/passwd or /etc/group; files that cannot be read count as such a user).
bool others_write_in(const struct stat& directory);

// Opens `path` with `flags` (O_CLOEXEC and O_NOCTTY are added) and, for a new file, `mode`,
// through its directory, so that what is checked is the directory the file is in. Where others
// write in that directory, a link as the last component (ELOOP) is access_denied, a file made
// (O_CREAT) is made exclusively (a name taken is file_exists), and the file opened must be a
// plain file of one name, else it is closed again, unchanged: access_denied.
DosError open_to_write(const std::string& path, int flags, mode_t mode, File& file);

// Whether the entry at `path` (not followed) could have been put there to turn a replace of
// it aside: it sits where others write, and it is not a plain file of one name. A missing entry
// is none.
DosError check_replaced(const std::string& path);

// Whether others write in the directory that holds `path`'s last component.
DosError in_directory_others_write_in(const std::string& path, bool& shared);

}  // namespace ploven::host::native
