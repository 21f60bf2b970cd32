// The host primitives over POSIX (Linux): DOS-style names on a case-sensitive file system.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "support/host/host.h"
#include "support/host/host_native.h"
#include "support/host/posix/host_guarded_posix.h"
#include "support/host/posix/host_resolver.h"
#include "support/values/dos_name.h"

extern char** environ;

namespace ploven::host::native {
namespace {

DosError last_error() { return dos_error_from_errno(errno); }

int descriptor(const File& file) { return static_cast<int>(file.native()); }

std::string parent_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

struct CloseDirectory {
  void operator()(DIR* directory) const { closedir(directory); }
};
using Directory = std::unique_ptr<DIR, CloseDirectory>;

// An empty directory path is the current directory.
DosError open_directory(const std::string& path, Directory& directory) {
  directory.reset(opendir(path.empty() ? "." : path.c_str()));
  if (directory) return DosError::none;
  // A directory that is missing on the way is a path that does not exist.
  return errno == ENOENT ? DosError::path_not_found : last_error();
}

// Every entry name of a directory but "." and "..", in the order the host gives them.
DosError directory_entries(const std::string& path, std::vector<std::string>& entries) {
  Directory directory;
  if (const DosError error = open_directory(path, directory); error != DosError::none) {
    return error;
  }
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(directory.get());
    if (entry == nullptr) break;
    const std::string_view entry_name = entry->d_name;
    if (entry_name != "." && entry_name != "..") entries.emplace_back(entry_name);
  }
  return errno == 0 ? DosError::none : last_error();
}

// The file system as the resolver walks it.
struct PosixEntries final : EntryTree {
  DosError has_entry(const std::string& path, bool& found) const override {
    struct stat status {};
    found = fstatat(AT_FDCWD, path.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
    return found || errno == ENOENT ? DosError::none : last_error();
  }
  DosError entry_names(const std::string& directory,
                       std::vector<std::string>& names) const override {
    return directory_entries(directory, names);
  }
  bool is_plain_file(const std::string& path) const override {
    struct stat status {};
    return fstatat(AT_FDCWD, path.c_str(), &status, 0) == 0 && S_ISREG(status.st_mode);
  }
};

int open_flags(Access access) {
  switch (access) {
    case Access::read:
      return O_RDONLY;
    case Access::write:
      return O_WRONLY;
    case Access::read_write:
      return O_RDWR;
  }
  return O_RDONLY;
}

DosError open_path(const std::string& path, int flags, File& file) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return last_error();
  file = File(fd);
  return DosError::none;
}

DosError duplicate(int fd, File& file) {
  const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return last_error();
  file = File(copy);
  return DosError::none;
}

bool is_regular_file(int fd) {
  struct stat status {};
  return fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

// Regular files, and the null device that a sysop may name to throw output away.
bool is_disk_file_or_null(const struct stat& status) {
  if (S_ISREG(status.st_mode)) return true;
  if (!S_ISCHR(status.st_mode)) return false;
  struct stat null_device {};
  return stat("/dev/null", &null_device) == 0 && S_ISCHR(null_device.st_mode) &&
         null_device.st_rdev == status.st_rdev;
}

// Whether `path` still names the file open on `fd`, and not a link or another file.
bool names_file(const std::string& path, int fd) {
  struct stat named {};
  struct stat open {};
  return fstatat(AT_FDCWD, path.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         fstat(fd, &open) == 0 && named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

// Makes a directory's entries (a rename into it) durable.
DosError sync_directory(const std::string& path) {
  File directory;
  if (const DosError error = open_path(path, O_RDONLY | O_DIRECTORY, directory);
      error != DosError::none) {
    return error;
  }
  return flush(directory);
}

// For hosts whose rename cannot refuse to replace: a hard link refuses an existing name.
DosError rename_without_noreplace(const std::string& old_path, const std::string& new_path) {
  struct stat status {};
  if (fstatat(AT_FDCWD, old_path.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return last_error();
  if (S_ISDIR(status.st_mode)) {
    // A directory cannot be linked; the look-up of the new name is all the check there is.
    return std::rename(old_path.c_str(), new_path.c_str()) == 0 ? DosError::none : last_error();
  }
  if (link(old_path.c_str(), new_path.c_str()) != 0) {
    return errno == EEXIST ? DosError::access_denied : last_error();
  }
  if (unlink(old_path.c_str()) != 0) {
    const DosError error = last_error();
    unlink(new_path.c_str());
    return error;
  }
  return DosError::none;
}

int standard_descriptor(StandardStream stream) {
  switch (stream) {
    case StandardStream::input:
      return STDIN_FILENO;
    case StandardStream::output:
      return STDOUT_FILENO;
    case StandardStream::error:
      return STDERR_FILENO;
  }
  return STDERR_FILENO;
}

}  // namespace

DosError link_target(const std::string& path, LinkTarget& target) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) return last_error();
  target.is_link = S_ISLNK(status.st_mode);
  target.host_path = path;
  if (target.is_link) {
    // Someone else may have made it, to have the file it leads to written.
    bool shared = true;
    if (const DosError error = in_directory_others_write_in(path, shared);
        error != DosError::none) {
      return error;
    }
    if (shared) {
      target.where_others_write = true;
      return DosError::access_denied;
    }
    const std::unique_ptr<char, decltype(&std::free)> followed(realpath(path.c_str(), nullptr),
                                                               &std::free);
    if (followed == nullptr || stat(followed.get(), &status) != 0) return last_error();
    target.host_path = followed.get();
  }
  // A directory's link count counts its subdirectories, not names of its own.
  target.names = S_ISREG(status.st_mode) ? status.st_nlink : 1;
  return DosError::none;
}

// open(O_CREAT) follows a link to its end and makes the file there; the kernel gives up after
// 40 links.
DosError creation_path(const std::string& path, std::string& created, bool& leads_nowhere) {
  std::string at = path;
  for (int links = 0; links <= 40; ++links) {
    struct stat status {};
    if (lstat(at.c_str(), &status) != 0) {
      if (errno != ENOENT) return last_error();
      if (links == 0) return DosError::none;  // no entry: the create makes the file right there
      // The create fails as this does where the directory it would make the file in is missing.
      const std::size_t slash = at.rfind('/');
      if (slash != std::string::npos &&
          stat(at.substr(0, std::max<std::size_t>(slash, 1)).c_str(), &status) != 0) {
        return last_error();
      }
      created = at;
      leads_nowhere = true;
      return DosError::none;
    }
    if (!S_ISLNK(status.st_mode)) return DosError::none;  // leads to an entry that is there
    std::string target(static_cast<std::size_t>(status.st_size) + 1, '\0');
    const ssize_t length = readlink(at.c_str(), target.data(), target.size());
    if (length < 0) return last_error();
    target.resize(static_cast<std::size_t>(length));
    if (!target.starts_with('/')) {
      const std::size_t slash = at.rfind('/');
      target = (slash == std::string::npos ? std::string() : at.substr(0, slash + 1)) + target;
    }
    at = std::move(target);
  }
  return dos_error_from_errno(ELOOP);  // as the open fails
}

DosError resolve(std::string_view name, std::string& host_path, bool& exists) {
  return resolve_in(PosixEntries(), name, host_path, exists);
}

DosError open_file(const std::string& path, Access access, Share /*share*/, File& file) {
  // A FIFO would hold the open, and later every read, until another program came to its other
  // end, and a device such as /dev/zero never ends; like a directory, they are no files of DOS's.
  // A file opened to be changed keeps to the rule of writes where others write too.
  File opened;
  const int flags = open_flags(access) | O_NONBLOCK | O_NOCTTY;
  if (const DosError error = access == Access::read ? open_path(path, flags, opened)
                                                    : open_to_write(path, flags, 0, opened);
      error != DosError::none) {
    return error;
  }
  struct stat status {};
  if (fstat(descriptor(opened), &status) != 0) return last_error();
  if (!is_disk_file_or_null(status)) return DosError::access_denied;
  const int now = fcntl(descriptor(opened), F_GETFL);
  if (now < 0 || fcntl(descriptor(opened), F_SETFL, now & ~O_NONBLOCK) != 0) {
    return last_error();
  }
  file = std::move(opened);
  return DosError::none;
}

// Where others write, the file is made exclusively, never through an entry in its place (see
// open_to_write), and one that came meanwhile (another node's) is opened by the rule of writes.
// Elsewhere a link that leads nowhere is the sysop's, and the file it names is made.
DosError create_file(const std::string& path, File& file) {
  const DosError created = open_to_write(path, O_CREAT | O_RDWR, 0666, file);
  if (created != DosError::file_exists) return created;
  const DosError opened = open_file(path, Access::read_write, Share::compatibility, file);
  return opened == DosError::file_not_found ? DosError::access_denied : opened;
}

// The lock that marks the file in use is taken right after the create; a sweep of unused files
// that came in between may have removed the name, and then the file is made anew.
DosError create_new_file(const std::string& path, File& file) {
  File created;
  int fd;
  do {
    fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | O_RDWR | O_CLOEXEC | O_NOCTTY, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return last_error();
  created = File(fd);
  if (const DosError error = try_lock(created, LockKind::exclusive); error != DosError::none)
    return error;
  if (!names_file(path, fd)) return DosError::file_exists;
  file = std::move(created);
  return DosError::none;
}

DosError delete_unused_file(const std::string& path, bool only_look) {
  File opened;
  if (const DosError error = open_path(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, opened);
      error != DosError::none) {
    // A link is refused by O_NOFOLLOW with ELOOP: it is no file of a run's.
    return error == DosError::path_not_found ? DosError::access_denied : error;
  }
  struct stat status {};
  if (fstat(descriptor(opened), &status) != 0) return last_error();
  if (!S_ISREG(status.st_mode)) return DosError::access_denied;
  // A writer holds its exclusive lock as long as it lives; a shared one is refused then.
  if (const DosError error = try_lock(opened, LockKind::shared); error != DosError::none) {
    return error;
  }
  if (!names_file(path, descriptor(opened))) return DosError::file_not_found;
  if (only_look) return DosError::none;
  return unlink(path.c_str()) == 0 ? DosError::none : last_error();
}

DosError open_null_device(Access access, File& file) {
  return open_path("/dev/null", open_flags(access), file);
}

DosError duplicate_standard(StandardStream stream, File& file) {
  return duplicate(standard_descriptor(stream), file);
}

// Linux releases the descriptor even when close reports EINTR, so it is never retried.
DosError close_handle(std::intptr_t handle) {
  if (::close(static_cast<int>(handle)) != 0 && errno != EINTR) return last_error();
  return DosError::none;
}

bool is_disk_file(const File& file) { return is_regular_file(descriptor(file)); }

bool is_character_device(const File& file) {
  struct stat status {};
  return fstat(descriptor(file), &status) == 0 && S_ISCHR(status.st_mode);
}

DosError read_some(File& file, std::span<std::uint8_t> buffer, std::size_t& got) {
  got = 0;
  ssize_t n;
  do {
    n = ::read(descriptor(file), buffer.data(), buffer.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) return last_error();
  got = static_cast<std::size_t>(n);
  return DosError::none;
}

DosError read_some_at(File& file, std::uint64_t offset, std::span<std::uint8_t> buffer,
                      std::size_t& got) {
  got = 0;
  ssize_t n;
  do {
    n = ::pread(descriptor(file), buffer.data(), buffer.size(), static_cast<off_t>(offset));
  } while (n < 0 && errno == EINTR);
  if (n < 0) return last_error();
  got = static_cast<std::size_t>(n);
  return DosError::none;
}

DosError write_some(File& file, std::span<const std::uint8_t> bytes, std::size_t& written) {
  written = 0;
  ssize_t n;
  do {
    n = ::write(descriptor(file), bytes.data(), bytes.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) return last_error();
  written = static_cast<std::size_t>(n);
  return DosError::none;
}

DosError write_some_at(File& file, std::uint64_t offset, std::span<const std::uint8_t> bytes,
                       std::size_t& written) {
  written = 0;
  ssize_t n;
  do {
    n = ::pwrite(descriptor(file), bytes.data(), bytes.size(), static_cast<off_t>(offset));
  } while (n < 0 && errno == EINTR);
  if (n < 0) return last_error();
  written = static_cast<std::size_t>(n);
  return DosError::none;
}

DosError seek(File& file, std::uint64_t offset) {
  if (lseek(descriptor(file), static_cast<off_t>(offset), SEEK_SET) >= 0) return DosError::none;
  return last_error();
}

DosError size_of(File& file, std::uint64_t& size) {
  struct stat status {};
  if (fstat(descriptor(file), &status) != 0) return last_error();
  size = S_ISREG(status.st_mode) ? static_cast<std::uint64_t>(status.st_size) : 0;
  return DosError::none;
}

DosError truncate(File& file, std::uint64_t length) {
  int result;
  do {
    result = ftruncate(descriptor(file), static_cast<off_t>(length));
  } while (result != 0 && errno == EINTR);
  return result == 0 ? DosError::none : last_error();
}

// Some file systems cannot be synchronised; there is nothing to flush then.
DosError flush(File& file) {
  int result;
  do {
    result = fsync(descriptor(file));
  } while (result != 0 && errno == EINTR);
  if (result == 0 || errno == EINVAL || errno == ENOTSUP || errno == EOPNOTSUPP) {
    return DosError::none;
  }
  return last_error();
}

bool leads_to_file(const std::string& path, const File& file) {
  struct stat named {};
  struct stat open {};
  return stat(path.c_str(), &named) == 0 && fstat(descriptor(file), &open) == 0 &&
         named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

bool same_file(const File& a, const File& b) {
  struct stat first {};
  struct stat second {};
  return fstat(descriptor(a), &first) == 0 && fstat(descriptor(b), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

DosError list_pattern_directory(std::string_view pattern, std::vector<DirectoryEntry>& entries) {
  return list_pattern_directory_in(PosixEntries(), pattern, entries);
}

DosError rename_no_replace(const std::string& old_path, const std::string& new_path) {
  if (renameat2(AT_FDCWD, old_path.c_str(), AT_FDCWD, new_path.c_str(), RENAME_NOREPLACE) == 0) {
    return DosError::none;
  }
  if (errno == EEXIST) return DosError::access_denied;
  if (errno == EINVAL || errno == ENOSYS) return rename_without_noreplace(old_path, new_path);
  return last_error();
}

DosError replace_file(File& from_file, const std::string& from_path, const std::string& to_path,
                      bool to_exists) {
  if (!names_file(from_path, descriptor(from_file))) return DosError::file_not_found;
  if (to_exists) {
    if (const DosError error = check_replaced(to_path); error != DosError::none) return error;
  }
  // The board reads the replaced file with the rights it gave the old one.
  struct stat old_status {};
  if (to_exists && stat(to_path.c_str(), &old_status) == 0) {
    // The owner first: a change of owner clears the set-id bits that the mode may give back.
    [[maybe_unused]] const int ignored =
        fchown(descriptor(from_file), old_status.st_uid, old_status.st_gid);
    if (fchmod(descriptor(from_file), old_status.st_mode & 07777) != 0) return last_error();
  }
  if (std::rename(from_path.c_str(), to_path.c_str()) != 0) return last_error();
  const std::string to_directory = parent_of(to_path);
  if (const DosError error = sync_directory(to_directory); error != DosError::none) return error;
  const std::string from_directory = parent_of(from_path);
  return from_directory == to_directory ? DosError::none : sync_directory(from_directory);
}

// A file without any write permission bit carries the DOS read-only attribute.
DosError delete_file(const std::string& path) {
  struct stat status {};
  if (fstatat(AT_FDCWD, path.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return last_error();
  if (S_ISDIR(status.st_mode)) return DosError::access_denied;
  if (S_ISREG(status.st_mode) && (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    return DosError::access_denied;
  }
  return unlink(path.c_str()) == 0 ? DosError::none : last_error();
}

namespace {

LocalTime local_fields(time_t seconds, int hundredths) {
  LocalTime result;
  tm fields{};
  if (localtime_r(&seconds, &fields) == nullptr) return result;
  result.year = fields.tm_year + 1900;
  result.month = fields.tm_mon + 1;
  result.day = fields.tm_mday;
  result.hour = fields.tm_hour;
  result.minute = fields.tm_min;
  result.second = fields.tm_sec;
  result.hundredths = hundredths;
  return result;
}

}  // namespace

LocalTime local_time() {
  timespec now{};
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) return LocalTime();
  return local_fields(now.tv_sec, static_cast<int>(now.tv_nsec / 10'000'000));
}

LocalTime local_time_at(std::int64_t seconds) {
  return local_fields(static_cast<time_t>(seconds), 0);
}

std::vector<std::string> environment() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    entries.emplace_back(*entry);
  }
  return entries;
}

void write_standard(StandardStream stream, std::string_view bytes) {
  const int fd = standard_descriptor(stream);
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string command_tail(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return tail;
}

}  // namespace ploven::host::native
