// DOS error codes: the host errno mapping into them and their run-time error numbers.
#include "support/dos_error.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>

namespace ploven {

namespace {

// The run-time error number of each DOS code from 0 up; the last row stands for 34 and up
// (file_exists and handle_disk_full among them).
constexpr std::array<std::int16_t, 35> kRuntimeNumbers = {
    51,                             // 0 no error code
    75,  53, 76,  67,  75, 51,      // 1-6
    241, 7,  241, 241,              // 7-10 memory and environment
    51,  51, 51,                    // 11-13
    68,  68, 75,  74,  53,          // 14-18
    70,  68, 71,  51,  72, 51,      // 19-24 critical errors
    72,  72, 72,  27,  72, 72, 57,  // 25-31
    70,  70,                        // 32-33 sharing and lock violations
    75,                             // 34 and up
};
static_assert(kRuntimeNumbers.size() == 35, "one row for each DOS code 0..33, one for 34 and up");

struct ErrnoRow {
  int host_errno;
  DosError code;
};

// Rows may repeat a value (EAGAIN is EWOULDBLOCK on Linux); the first row wins.
constexpr ErrnoRow kErrnoRows[] = {
    {ENOENT, DosError::file_not_found},       {ENOTDIR, DosError::path_not_found},
    {ENAMETOOLONG, DosError::path_not_found}, {ELOOP, DosError::path_not_found},
    {EACCES, DosError::access_denied},        {EPERM, DosError::access_denied},
    {EISDIR, DosError::access_denied},        {ENOTEMPTY, DosError::access_denied},
    {EROFS, DosError::write_protected},       {EMFILE, DosError::too_many_open_files},
    {ENFILE, DosError::too_many_open_files},  {ENOMEM, DosError::insufficient_memory},
    {EBADF, DosError::invalid_handle},        {EIO, DosError::general_failure},
    {EXDEV, DosError::not_same_device},       {EEXIST, DosError::file_exists},
    {EBUSY, DosError::sharing_violation},     {ETXTBSY, DosError::sharing_violation},
    {EAGAIN, DosError::lock_violation},       {EWOULDBLOCK, DosError::lock_violation},
    {EDEADLK, DosError::lock_violation},      {ENOLCK, DosError::lock_violation},
    {ENOSPC, DosError::handle_disk_full},     {EDQUOT, DosError::handle_disk_full},
    {EFBIG, DosError::handle_disk_full},      {ENXIO, DosError::invalid_drive},
    {ENODEV, DosError::invalid_drive},        {EINVAL, DosError::invalid_function},
};

}  // namespace

std::int16_t runtime_error_number(DosError code) {
  const std::size_t index =
      std::min<std::size_t>(static_cast<std::size_t>(code), kRuntimeNumbers.size() - 1);
  return kRuntimeNumbers[index];
}

// Anything without a closer meaning is DOS's catch-all access error.
DosError dos_error_from_errno(int host_errno) {
  for (const ErrnoRow& row : kErrnoRows) {
    if (row.host_errno == host_errno) return row.code;
  }
  return DosError::access_denied;
}

}  // namespace ploven
