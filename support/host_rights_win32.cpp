// The rights of users to files on Windows: access lists decide them, which the open itself tells,
// so every question here is answered with yes; and the file-size limit, which Windows does not set
// for a process.
#include <limits>

#include "support/host.h"

namespace ploven::host {

std::uint64_t file_size_limit() { return std::numeric_limits<std::uint64_t>::max(); }

User current_user() { return User{}; }

DosError user_named(std::string_view, User& user) {
  user = User{};
  return DosError::none;
}

DosError user_may_open(const User&, const std::string&, Access) { return DosError::none; }

DosError user_may_change_entry(const User&, const std::string&) { return DosError::none; }

}  // namespace ploven::host
