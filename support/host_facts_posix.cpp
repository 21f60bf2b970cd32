// What the sysop's tool asks of files on POSIX: the rights of users to them, decided from their
// modes, owners and groups as the kernel decides them (access control lists and capabilities
// other than the superuser's aside), when they were last written, and the process's file-size
// limit.
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <string>
#include <vector>

#include "support/host.h"

namespace ploven::host {
namespace {

enum Want : unsigned { want_read = 4, want_write = 2, want_search = 1 };

bool may(const User& user, const struct stat& status, unsigned wanted) {
  if (user.superuser) {
    // The superuser passes every check but running a file no one may run.
    return (wanted & want_search) == 0 || S_ISDIR(status.st_mode) ||
           (status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
  }
  unsigned granted = status.st_mode & 7;
  if (status.st_uid == user.id) {
    granted = (status.st_mode >> 6) & 7;
  } else if (std::find(user.groups.begin(), user.groups.end(), status.st_gid) !=
             user.groups.end()) {
    granted = (status.st_mode >> 3) & 7;
  }
  return (granted & wanted) == wanted;
}

// Every directory that leads to `path` (its last component left out) may be searched.
DosError may_pass(const User& user, const std::string& path) {
  std::vector<std::string> directories{path.starts_with('/') ? "/" : "."};
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    directories.push_back(path.substr(0, slash));
  }
  for (const std::string& directory : directories) {
    struct stat status {};
    if (::stat(directory.c_str(), &status) != 0) return DosError::path_not_found;
    if (!may(user, status, want_search)) return DosError::access_denied;
  }
  return DosError::none;
}

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

DosError modified_at(const std::string& path, std::int64_t& seconds) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return DosError::file_not_found;
  seconds = static_cast<std::int64_t>(status.st_mtime);
  return DosError::none;
}

std::int64_t seconds_now() { return static_cast<std::int64_t>(::time(nullptr)); }

std::uint64_t file_size_limit() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

User current_user() {
  User user;
  user.id = ::geteuid();
  user.group = ::getegid();
  user.superuser = user.id == 0;
  user.groups.push_back(user.group);
  const int count = ::getgroups(0, nullptr);
  if (count > 0) {
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = ::getgroups(count, groups.data());
    for (int i = 0; i < got; ++i) user.groups.push_back(groups[static_cast<std::size_t>(i)]);
  }
  return user;
}

DosError user_named(std::string_view name, User& user) {
  const std::string wanted(name);
  struct passwd entry {};
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwnam_r(wanted.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr) {
    return DosError::file_not_found;
  }
  user = User{};
  user.id = found->pw_uid;
  user.group = found->pw_gid;
  user.superuser = user.id == 0;
  int count = 64;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  if (::getgrouplist(wanted.c_str(), found->pw_gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<std::size_t>(count));
    ::getgrouplist(wanted.c_str(), found->pw_gid, groups.data(), &count);
  }
  groups.resize(static_cast<std::size_t>(std::max(count, 0)));
  user.groups.assign(groups.begin(), groups.end());
  if (std::find(user.groups.begin(), user.groups.end(), user.group) == user.groups.end())
    user.groups.push_back(user.group);
  return DosError::none;
}

DosError user_may_open(const User& user, const std::string& path, Access access) {
  if (const DosError error = may_pass(user, path); error != DosError::none) return error;
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return DosError::file_not_found;
  const unsigned wanted = access == Access::read    ? want_read
                          : access == Access::write ? want_write
                                                    : want_read | want_write;
  return may(user, status, wanted) ? DosError::none : DosError::access_denied;
}

DosError user_may_change_entry(const User& user, const std::string& path) {
  if (const DosError error = may_pass(user, path); error != DosError::none) return error;
  struct stat status {};
  if (::stat(directory_of(path).c_str(), &status) != 0) return DosError::path_not_found;
  return may(user, status, want_write | want_search) ? DosError::none : DosError::access_denied;
}

}  // namespace ploven::host
