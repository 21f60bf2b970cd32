// The owner, group and mode of a file on a POSIX host: stat, chown and chmod.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "support/host/host.h"
#include "support/host/host_access.h"

namespace ploven::host {

DosError access_of(std::string_view name, EntryAccess& access) {
  std::string path;
  if (const DosError error = resolve_existing(name, path); error != DosError::none) return error;
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return dos_error_from_errno(errno);
  access = {true, status.st_uid, status.st_gid, static_cast<std::uint32_t>(status.st_mode & 07777)};
  return DosError::none;
}

DosError give_access(File& file, const EntryAccess& access, bool from_directory) {
  if (!access.known) return DosError::none;
  const int handle = static_cast<int>(file.native());
  // Owner and group first: chown clears the set-ID bits, and chmod then sets the mode wanted.
  if (::fchown(handle, access.owner, access.group) != 0 && errno != EPERM)
    return dos_error_from_errno(errno);
  mode_t mode = static_cast<mode_t>(access.mode & 07777);
  if (from_directory) mode = (mode & 0666) | 0600;
  if (::fchmod(handle, mode) != 0) return dos_error_from_errno(errno);
  return DosError::none;
}

}  // namespace ploven::host
