// Who the process works as over POSIX: the effective user, the password file, and setgroups,
// setgid and setuid in that order (a group can no longer be set once the user is not root).
#include <fcntl.h>
#include <grp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/host/host_identity.h"

namespace ploven::host {
namespace {

constexpr std::size_t password_file_limit = std::size_t(64) << 20;

bool read_password_file(std::string& bytes) {
  const int fd = ::open("/etc/passwd", O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  char block[8192];
  ssize_t got = 0;
  while ((got = ::read(fd, block, sizeof block)) != 0) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 || bytes.size() > password_file_limit) {
      ::close(fd);
      return false;
    }
    bytes.append(block, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return true;
}

// A field of decimal digits alone, as the password file writes ids.
bool id_field(std::string_view field, std::uint32_t& id) {
  if (field.empty() || field.size() > 10) return false;
  std::uint64_t value = 0;
  for (const char c : field) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > UINT32_MAX) return false;
  id = static_cast<std::uint32_t>(value);
  return true;
}

}  // namespace

bool works_as_superuser() { return ::geteuid() == 0; }

bool primary_group_of(std::uint32_t user, std::uint32_t& group) {
  std::string bytes;
  if (!read_password_file(bytes)) return false;
  // name:password:uid:gid:gecos:home:shell
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t end = std::min(bytes.find('\n', at), bytes.size());
    const std::string_view line(bytes.data() + at, end - at);
    at = end + 1;
    std::string_view fields[4];
    std::size_t count = 0;
    for (std::string_view rest = line; count < 4;) {
      const std::size_t colon = rest.find(':');
      fields[count++] = rest.substr(0, colon);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
    std::uint32_t uid = 0;
    if (count < 4 || !id_field(fields[2], uid) || uid != user) continue;
    if (id_field(fields[3], group)) return true;
  }
  return false;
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
