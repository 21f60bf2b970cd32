# The POSIX host layer needs two services that not every POSIX system has: open-file-description
# locks (F_OFD_SETLK), which exclude other doors per open file and not per process, and
# renameat2 with RENAME_NOREPLACE, which renames without replacing a file that appeared
# meanwhile. Linux has both (kernel 3.15 and glibc 2.28 on); a host without them is refused here
# rather than built with weaker guarantees.
include(CheckCXXSourceCompiles)
check_cxx_source_compiles([[
#include <fcntl.h>
#include <stdio.h>
int main() {
  struct flock lock = {};
  const int locked = fcntl(0, F_OFD_SETLK, &lock);
  return locked + renameat2(AT_FDCWD, "a", AT_FDCWD, "b", RENAME_NOREPLACE);
}
]] PLOVEN_HOST_HAS_OFD_LOCKS_AND_RENAMEAT2)
if(NOT PLOVEN_HOST_HAS_OFD_LOCKS_AND_RENAMEAT2)
  message(FATAL_ERROR
    "This host is not supported: the programs need open-file-description locks (F_OFD_SETLK) "
    "and renameat2 with RENAME_NOREPLACE, which Linux 3.15 or later with glibc 2.28 or later "
    "provides (and Windows, through its own host layer). See \"Supported hosts\" in README.md.")
endif()
