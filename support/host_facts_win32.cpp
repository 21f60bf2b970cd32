// What the sysop's tool asks of files on Windows: the rights of users to them (access lists
// decide them, which the open itself tells, so every question here is answered with yes), when
// they were last written, and the file-size limit, which Windows does not set for a process.
#include <sys/stat.h>

#include <ctime>
#include <limits>

#include "support/host.h"

namespace ploven::host {

DosError modified_at(const std::string& path, std::int64_t& seconds) {
  struct _stat64 status {};
  if (_stat64(path.c_str(), &status) != 0) return DosError::file_not_found;
  seconds = static_cast<std::int64_t>(status.st_mtime);
  return DosError::none;
}

std::int64_t seconds_now() { return static_cast<std::int64_t>(std::time(nullptr)); }

std::uint64_t file_size_limit() { return std::numeric_limits<std::uint64_t>::max(); }

User current_user() { return User{}; }

DosError user_named(std::string_view, User& user) {
  user = User{};
  return DosError::none;
}

DosError user_may_open(const User&, const std::string&, Access) { return DosError::none; }

DosError user_may_change_entry(const User&, const std::string&) { return DosError::none; }

}  // namespace ploven::host
