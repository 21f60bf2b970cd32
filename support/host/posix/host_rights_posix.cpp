// A user's rights over POSIX: the permission bits of the owner, the group or the others, as the
// kernel picks them for the user; access control lists are not read.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "support/host/host_rights.h"

namespace ploven::host {
namespace {

// Works out from stat data whether a given user may read, write, make entries in or replace a
// path, without attempting the operation. A DoorUser comes from running_user, named_user or
// owner_of, and refusal_of then tests it against each directory on the way and the entry itself,
// through bits_for. A Refusal describes the first obstacle found. An empty optional means that no
// obstacle was found, but also that a stat on the way failed, so it is no proof that the operation
// will succeed.
constexpr std::uint32_t read_bit = 4, write_bit = 2, search_bit = 1;

// A uid without an account is shown as its number, so the name is never left blank.
std::string owner_name(uid_t uid) {
  if (const passwd* entry = getpwuid(uid)) return entry->pw_name;
  return std::to_string(uid);
}

std::string group_name(gid_t gid) {
  if (const group* entry = getgrgid(gid)) return entry->gr_name;
  return std::to_string(gid);
}

// Puts the primary group first and skips it in the list, which getgrouplist returns with the
// primary included. On false, `user` holds the primary group alone.
bool fill_groups(DoorUser& user, const char* name, gid_t primary) {
  user.groups = {primary};
  int count = 64;
  for (int tries = 0; tries < 4; ++tries) {
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int wanted = count;
    if (getgrouplist(name, primary, groups.data(), &count) >= 0) {
      for (int i = 0; i < count; ++i) {
        if (groups[i] != primary) user.groups.push_back(groups[i]);
      }
      return true;
    }
    // A failed call may store the size it needs in `count`; where it does not, the buffer is
    // quadrupled: 64, 256, 1024, then 4096 on the fourth and last try.
    if (count <= wanted) count = wanted * 4;
  }
  return false;
}

// The bits of `status` that apply to `user`, as rwx in the low three bits.
std::uint32_t bits_for(const DoorUser& user, const struct stat& status) {
  const auto mode = static_cast<std::uint32_t>(status.st_mode);
  if (user.uid == 0) {
    // Root reads and writes everything; it searches a directory, and runs a file with any x bit.
    const bool any_x = S_ISDIR(status.st_mode) || (mode & 0111) != 0;
    return read_bit | write_bit | (any_x ? search_bit : 0);
  }
  // The first class that matches decides alone, even when a later one grants more: with mode 0640
  // the owner gets 6, a group member 4 and others 0, and with mode 0040 the owner gets 0 although
  // the group may read.
  if (status.st_uid == user.uid) return (mode >> 6) & 7;
  if (std::find(user.groups.begin(), user.groups.end(), status.st_gid) != user.groups.end())
    return (mode >> 3) & 7;
  return mode & 7;
}

Refusal refusal(const DoorUser& user, const std::string& path, const struct stat& status,
                std::string lacking) {
  Refusal refused;
  refused.path = path;
  refused.lacking = std::move(lacking);
  refused.owner = owner_name(status.st_uid);
  refused.group = group_name(status.st_gid);
  // Drops the file type and keeps the permission, set-id and sticky bits: 0100644 becomes 0644.
  refused.mode = static_cast<std::uint32_t>(status.st_mode) & 07777;
  refused.user_owns = status.st_uid == user.uid;
  refused.user_in_group =
      std::find(user.groups.begin(), user.groups.end(), status.st_gid) != user.groups.end();
  return refused;
}

// A failed statvfs counts as writable, so the answer then rests on the permission bits alone.
bool read_only_file_system(const std::string& path) {
  struct statvfs file_system {};
  return statvfs(path.c_str(), &file_system) == 0 && (file_system.f_flag & ST_RDONLY) != 0;
}

// "/a/b" gives "/a"; "/a" gives "/", because cutting at slash 0 would leave an empty path.
std::string parent_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

// Takes the effective ids, since the kernel judges file access by those and not by the real ones.
DoorUser running_user() {
  DoorUser user;
  user.uid = geteuid();
  user.name = owner_name(user.uid);
  const gid_t primary = getegid();
  user.groups = {primary};
  const int count = getgroups(0, nullptr);
  if (count > 0) {
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = getgroups(count, groups.data());
    // A failed second call gives -1, so the loop does not run and only the primary group stays.
    for (int i = 0; i < got; ++i) {
      if (groups[i] != primary) user.groups.push_back(groups[i]);
    }
  }
  return user;
}

bool named_user(std::string_view name, DoorUser& user, std::string& reason) {
  const std::string wanted(name);
  const passwd* entry = getpwnam(wanted.c_str());
  // An account whose name is all digits wins over the uid of that number, as names are tried
  // first. At most nine digits are converted, so the value, up to 999999999, fits a 32-bit uid.
  if (entry == nullptr && !wanted.empty() &&
      wanted.find_first_not_of("0123456789") == std::string::npos && wanted.size() < 10) {
    entry = getpwuid(static_cast<uid_t>(std::strtoul(wanted.c_str(), nullptr, 10)));
  }
  if (entry == nullptr) {
    reason = "no user " + wanted + " on this host";
    return false;
  }
  user = DoorUser{};
  user.name = entry->pw_name;
  user.uid = entry->pw_uid;
  if (!fill_groups(user, entry->pw_name, entry->pw_gid)) {
    reason = "the groups of " + user.name + " cannot be read";
    return false;
  }
  return true;
}

// Hands the uid to named_user as digits so that the owner's full group list is filled in as well.
// False only when the entry cannot be examined.
bool owner_of(const std::string& host_path, DoorUser& user) {
  struct stat status {};
  if (stat(host_path.c_str(), &status) != 0) return false;
  std::string reason;
  if (named_user(std::to_string(status.st_uid), user, reason)) return true;
  // An owner without an account: its number, and the entry's group.
  user = DoorUser{std::to_string(status.st_uid), status.st_uid, {status.st_gid}};
  return true;
}

bool is_superuser(const DoorUser& user) { return user.uid == 0; }

std::optional<Refusal> refusal_of(const DoorUser& user, const std::string& host_path, Right right) {
  // Links resolved where the way is open; where it is not (the running user is the one
  // refused), the path as given, from the root.
  char resolved[PATH_MAX];
  std::string path;
  // realpath also fails for an entry that does not exist; the stat calls below then end the check
  // without a refusal.
  if (realpath(host_path.c_str(), resolved) != nullptr) {
    path = resolved;
  } else if (!host_path.empty() && host_path.front() == '/') {
    path = host_path;
  } else {
    if (getcwd(resolved, sizeof resolved) == nullptr) return std::nullopt;
    path = std::string(resolved) + "/" + host_path;
  }

  // Every directory from the root down to the entry's own must let the user search it.
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    // For "/a/b/c" this tests "/a" and then "/a/b"; the last component is left to the switch, as
    // the right asked for decides what it needs.
    const std::string directory = path.substr(0, slash);
    struct stat status {};
    if (stat(directory.c_str(), &status) != 0) return std::nullopt;
    if ((bits_for(user, status) & search_bit) == 0)
      return refusal(user, directory, status, "search");
  }
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return std::nullopt;
  const std::uint32_t bits = bits_for(user, status);
  switch (right) {
    case Right::read:
      if ((bits & read_bit) == 0) return refusal(user, path, status, "read");
      return std::nullopt;
    case Right::read_write: {
      const bool can_read = (bits & read_bit) != 0;
      const bool read_only = read_only_file_system(path);
      const bool can_write = (bits & write_bit) != 0 && !read_only;
      // The file system is asked too, because mode bits can grant a write that a read-only mount
      // denies: mode 0644 there lacks "write" even for its owner.
      if (can_read && can_write) return std::nullopt;
      Refusal refused = refusal(user, path, status,
                                !can_read && !can_write ? "read and write"
                                : can_read              ? "write"
                                                        : "read");
      refused.read_only_file_system = read_only;
      return refused;
    }
    case Right::make_entries: {
      const bool read_only = read_only_file_system(path);
      // Adding a name takes both write and search on the directory, so either bit alone is
      // refused.
      if ((bits & (write_bit | search_bit)) == (write_bit | search_bit) && !read_only)
        return std::nullopt;
      Refusal refused = refusal(user, path, status, (bits & search_bit) == 0 ? "search" : "write");
      refused.read_only_file_system = read_only;
      return refused;
    }
    case Right::replace: {
      const std::string directory = parent_of(path);
      // Replacing changes the directory and not the old file, so the file's own mode bits play no
      // part.
      if (auto refused = refusal_of(user, directory, Right::make_entries)) return refused;
      struct stat directory_status {};
      if (stat(directory.c_str(), &directory_status) != 0) return std::nullopt;
      // In a sticky directory, such as one with mode 1777, only root, the entry's owner or the
      // directory's owner may replace an entry.
      if ((directory_status.st_mode & S_ISVTX) == 0 || user.uid == 0 || status.st_uid == user.uid ||
          directory_status.st_uid == user.uid) {
        return std::nullopt;
      }
      Refusal refused = refusal(user, path, status, "replace");
      refused.sticky_directory = true;
      return refused;
    }
  }
  return std::nullopt;
}

// Looks at the directory alone, so the entry need not exist yet: "x/a" asks about "x", "a" about
// "." and "/a" about "/".
std::optional<Refusal> entry_refusal_of(const DoorUser& user, const std::string& host_path) {
  const std::size_t slash = host_path.rfind('/');
  const std::string directory = slash == std::string::npos ? "."
                                : slash == 0               ? "/"
                                                           : host_path.substr(0, slash);
  return refusal_of(user, directory, Right::make_entries);
}

// Leaves `seconds` untouched on failure.
bool modified_at(const std::string& host_path, std::int64_t& seconds) {
  struct stat status {};
  if (stat(host_path.c_str(), &status) != 0) return false;
  seconds = static_cast<std::int64_t>(status.st_mtime);
  return true;
}

}  // namespace ploven::host
