// Whether a process or thread stands in a blocking wait for a lock: the known point at which a
// test lets the holder go on, so that the waiter is sure to have waited.
#pragma once

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/types.h>

#include <fstream>
#include <string>

namespace ploven::testing {

// Whether the task (a process, or a thread of this one) is in an fcntl call that waits for a
// lock, by the call it is in now.
inline bool stands_in_lock_wait(pid_t task) {
  std::ifstream in("/proc/" + std::to_string(task) + "/syscall");
  long call = -1;
  std::string descriptor, command;
  in >> call >> descriptor >> command;
  return call == SYS_fcntl && command.starts_with("0x") &&
         std::stol(command, nullptr, 16) == F_OFD_SETLKW;
}

}  // namespace ploven::testing
