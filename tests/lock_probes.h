// What the tests see of the programs' locks from outside: whether a process or thread stands in a
// blocking wait for a lock (the known point at which a test lets the holder go on, so that the
// waiter is sure to have waited), and whether another process holds a lock of a file.
#pragma once

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

namespace ploven::testing {

// The descriptor that the task (a process, or a thread of this one) waits for a lock of now: it
// is in an fcntl call with F_OFD_SETLKW, by the call /proc shows it in. None when it is not.
inline std::optional<int> lock_wait_descriptor(pid_t task) {
  std::ifstream in("/proc/" + std::to_string(task) + "/syscall");
  long call = -1;
  std::string descriptor, command;
  in >> call >> descriptor >> command;
  if (call != SYS_fcntl || !descriptor.starts_with("0x") || !command.starts_with("0x") ||
      std::stol(command, nullptr, 16) != F_OFD_SETLKW) {
    return std::nullopt;
  }
  return static_cast<int>(std::stol(descriptor, nullptr, 16));
}

inline bool stands_in_lock_wait(pid_t task) { return lock_wait_descriptor(task).has_value(); }

// Whether the process waits for a lock of the file at `path` (canonical).
inline bool stands_in_lock_wait(pid_t pid, const std::filesystem::path& path) {
  const std::optional<int> descriptor = lock_wait_descriptor(pid);
  if (!descriptor) return false;
  std::error_code error;
  const std::filesystem::path file = std::filesystem::read_symlink(
      "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(*descriptor), error);
  return !error && file == path;
}

// Whether another process holds a lock on any part of the file at `path`.
inline bool locked_by_another(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  const bool held = ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
  ::close(fd);
  return held;
}

}  // namespace ploven::testing
