// Writes where another user can write, over POSIX: the directory is opened and looked at first,
// then the file is opened inside it, so that the directory checked is the one written in.
#include "support/host/posix/host_guarded_posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include "support/host/posix/host_accounts_posix.h"

namespace ploven::host::native {
namespace {

// The names of this process's user and of root: those who may write anywhere we write anyway.
bool is_ours(std::uint32_t uid, uid_t me) { return uid == me || uid == 0; }

// Whether the group `group` holds a user who is neither this process's nor root: as its primary
// group, or as a member named in /etc/group.
bool group_holds_another_user(gid_t group, uid_t me) {
  std::vector<std::vector<std::string>> users;
  std::vector<std::vector<std::string>> groups;
  if (!read_account_file("/etc/passwd", users) || !read_account_file("/etc/group", groups))
    return true;
  std::vector<std::string> our_names;
  // name:password:uid:gid:...
  for (const std::vector<std::string>& fields : users) {
    std::uint32_t uid = 0;
    std::uint32_t gid = 0;
    if (fields.size() < 4 || !id_field(fields[2], uid) || !id_field(fields[3], gid)) continue;
    if (is_ours(uid, me)) {
      our_names.push_back(fields[0]);
    } else if (gid == group) {
      return true;
    }
  }
  // name:password:gid:member,member,...
  for (const std::vector<std::string>& fields : groups) {
    std::uint32_t gid = 0;
    if (fields.size() < 4 || !id_field(fields[2], gid) || gid != group) continue;
    std::string_view members = fields[3];
    while (!members.empty()) {
      const std::size_t comma = members.find(',');
      const std::string_view member = members.substr(0, comma);
      members = comma == std::string_view::npos ? std::string_view() : members.substr(comma + 1);
      if (member.empty()) continue;
      bool ours = false;
      for (const std::string& name : our_names) ours = ours || name == member;
      if (!ours) return true;
    }
  }
  return false;
}

// Where the last component of a path is: its directory, opened (to look at and to open in, not
// to read), whether others write in it, and the component's name.
struct Place {
  File directory;
  bool others_write = true;
  std::string name;

  int fd() const { return static_cast<int>(directory.native()); }
};

DosError open_place(const std::string& path, Place& place) {
  const std::size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "."
                                : slash == 0               ? "/"
                                                           : path.substr(0, slash);
  place.name = slash == std::string::npos ? path : path.substr(slash + 1);
  int fd;
  do {
    fd = ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return dos_error_from_errno(errno);
  place.directory = File(fd);
  struct stat status {};
  if (::fstat(fd, &status) != 0) return dos_error_from_errno(errno);
  place.others_write = others_write_in(status);
  return DosError::none;
}

// A file that someone else could have put in our way: not a plain file, or a name of several.
bool turns_aside(const struct stat& entry) {
  return !S_ISREG(entry.st_mode) || entry.st_nlink != 1;
}

}  // namespace

bool others_write_in(const struct stat& directory) {
  const uid_t me = ::geteuid();
  if (!is_ours(directory.st_uid, me)) return true;
  if ((directory.st_mode & S_IWOTH) != 0) return true;
  return (directory.st_mode & S_IWGRP) != 0 && group_holds_another_user(directory.st_gid, me);
}

DosError open_to_write(const std::string& path, int flags, mode_t mode, File& file) {
  Place place;
  if (const DosError error = open_place(path, place); error != DosError::none) return error;
  const bool guarded = place.others_write;
  int fd;
  do {
    fd = ::openat(
        place.fd(), place.name.c_str(),
        flags | O_CLOEXEC | O_NOCTTY | (guarded ? O_NOFOLLOW | (flags & O_CREAT ? O_EXCL : 0) : 0),
        mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0)
    return guarded && errno == ELOOP ? DosError::access_denied : dos_error_from_errno(errno);
  File opened(fd);
  struct stat status {};
  if (guarded && (::fstat(fd, &status) != 0 || turns_aside(status))) return DosError::access_denied;
  file = std::move(opened);
  return DosError::none;
}

DosError in_directory_others_write_in(const std::string& path, bool& shared) {
  Place place;
  const DosError error = open_place(path, place);
  shared = place.others_write;
  return error;
}

DosError check_replaced(const std::string& path) {
  Place place;
  if (const DosError error = open_place(path, place); error != DosError::none) return error;
  if (!place.others_write) return DosError::none;
  struct stat status {};
  if (::fstatat(place.fd(), place.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? DosError::none : dos_error_from_errno(errno);
  return turns_aside(status) ? DosError::access_denied : DosError::none;
}

}  // namespace ploven::host::native
