// Who the process works as over POSIX: the effective user, the password file, and setgroups,
// setgid and setuid in that order (a group can no longer be set once the user is not root).
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "support/host/host.h"
#include "support/host/host_identity.h"
#include "support/host/posix/host_accounts_posix.h"

namespace ploven::host {

bool works_as_superuser() { return ::geteuid() == 0; }

bool primary_group_of(std::uint32_t user, std::uint32_t& group) {
  std::vector<std::vector<std::string>> lines;
  if (!native::read_account_file("/etc/passwd", lines)) return false;
  // name:password:uid:gid:gecos:home:shell
  for (const std::vector<std::string>& fields : lines) {
    std::uint32_t uid = 0;
    if (fields.size() < 4 || !native::id_field(fields[2], uid) || uid != user) continue;
    if (native::id_field(fields[3], group)) return true;
  }
  return false;
}

namespace {

// Looks at what `path` names, opened with `flags` (O_PATH: to look at, not to read).
DosError status_of_opened(const std::string& path, int flags, struct stat& status) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_PATH | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return dos_error_from_errno(errno);
  const File opened(fd);
  return ::fstat(fd, &status) == 0 ? DosError::none : dos_error_from_errno(errno);
}

}  // namespace

DosError directory_owner(std::string_view name, std::uint32_t& owner) {
  std::string path;
  if (const DosError error = resolve_existing(name, path); error != DosError::none) return error;
  struct stat status {};
  if (const DosError error = status_of_opened(path, O_NOFOLLOW, status); error != DosError::none)
    return error;
  if (S_ISLNK(status.st_mode) && status.st_uid == 0) {
    if (const DosError error = status_of_opened(path, O_DIRECTORY, status);
        error != DosError::none) {
      return error;
    }
  } else if (!S_ISLNK(status.st_mode) && !S_ISDIR(status.st_mode)) {
    return DosError::path_not_found;
  }
  owner = status.st_uid;
  return DosError::none;
}

DosError take_identity(const Identity& identity) {
  const gid_t group = static_cast<gid_t>(identity.group);
  const uid_t user = static_cast<uid_t>(identity.user);
  if (::setgroups(1, &group) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0)
    return dos_error_from_errno(errno);
  gid_t groups[2] = {};
  const bool became = ::getuid() == user && ::geteuid() == user && ::getgid() == group &&
                      ::getegid() == group && ::getgroups(2, groups) == 1 && groups[0] == group;
  // The superuser given up cannot be taken back.
  if (!became || (user != 0 && ::setuid(0) == 0)) return DosError::access_denied;
  return DosError::none;
}

}  // namespace ploven::host
