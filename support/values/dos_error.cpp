// DOS error codes: the host errno mapping into them and their run-time error numbers.
#include "support/values/dos_error.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

#include "support/values/raise.h"

namespace ploven {

namespace {

// The run-time error number of each DOS code from 0 up; the last row stands for 34 and up
// (file_exists and handle_disk_full among them).
using namespace errors;
constexpr std::array<std::int16_t, 35> kRuntimeNumbers = {
    internal_error,  // 0 no error code
    // 1-6: invalid function, file and path not found, too many files, access denied, handle
    path_file_access_error, file_not_found, path_not_found, too_many_files, path_file_access_error,
    internal_error,
    // 7-10: memory and environment
    memory_control_failure, out_of_memory, memory_control_failure, memory_control_failure,
    // 11-13: format, access code, data
    internal_error, internal_error, internal_error,
    // 14-18: reserved, drive, current directory, other device, no more files
    device_unavailable, device_unavailable, path_file_access_error, rename_across_disks,
    file_not_found,
    // 19-24: critical errors: write protect, unit, not ready, command, data, request length
    permission_denied, device_unavailable, disk_not_ready, internal_error, disk_media_error,
    internal_error,
    // 25-31: seek, media, sector, paper, write and read faults, general failure
    disk_media_error, disk_media_error, disk_media_error, out_of_paper, disk_media_error,
    disk_media_error, device_error,
    // 32-33: sharing and lock violations
    permission_denied, permission_denied,
    path_file_access_error,  // 34 and up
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
    {ENOSPC, DosError::handle_disk_full},
#ifdef EDQUOT  // not in the Windows C run-time
    {EDQUOT, DosError::handle_disk_full},
#endif
    {EFBIG, DosError::handle_disk_full},      {ENXIO, DosError::invalid_drive},
    {ENODEV, DosError::invalid_drive},        {EINVAL, DosError::invalid_function},
};

#ifdef _WIN32
struct WindowsRow {
  DWORD windows_error;
  DosError code;
};

// The codes that Windows numbers otherwise than DOS, or that DOS does not have; the codes
// 1..33 that are not here keep their DOS numbers and meanings.
constexpr WindowsRow kWindowsRows[] = {
    {ERROR_FILE_EXISTS, DosError::file_exists},
    {ERROR_ALREADY_EXISTS, DosError::file_exists},
    {ERROR_DISK_FULL, DosError::handle_disk_full},
    {ERROR_HANDLE_DISK_FULL, DosError::handle_disk_full},
    {ERROR_INVALID_NAME, DosError::path_not_found},
    {ERROR_BAD_PATHNAME, DosError::path_not_found},
    {ERROR_FILENAME_EXCED_RANGE, DosError::path_not_found},
    {ERROR_DIRECTORY, DosError::path_not_found},
    {ERROR_BAD_NETPATH, DosError::path_not_found},
    {ERROR_BAD_NET_NAME, DosError::path_not_found},
    {ERROR_DIR_NOT_EMPTY, DosError::access_denied},
    {ERROR_OUTOFMEMORY, DosError::insufficient_memory},
    {ERROR_INVALID_PARAMETER, DosError::invalid_function},
    {ERROR_NEGATIVE_SEEK, DosError::seek_error},
    {ERROR_NOT_LOCKED, DosError::lock_violation},
    {ERROR_BROKEN_PIPE, DosError::general_failure},
};

// Windows kept the DOS numbering of its first error codes.
static_assert(ERROR_FILE_NOT_FOUND == 2 && ERROR_PATH_NOT_FOUND == 3 &&
              ERROR_TOO_MANY_OPEN_FILES == 4 && ERROR_ACCESS_DENIED == 5 &&
              ERROR_INVALID_DRIVE == 15 && ERROR_NOT_SAME_DEVICE == 17 &&
              ERROR_NO_MORE_FILES == 18 && ERROR_WRITE_PROTECT == 19 && ERROR_NOT_READY == 21 &&
              ERROR_SHARING_VIOLATION == 32 && ERROR_LOCK_VIOLATION == 33);
#endif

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

#ifdef _WIN32
// Anything without a closer meaning is DOS's catch-all access error, as for errno.
DosError dos_error_from_windows(unsigned long windows_error) {
  for (const WindowsRow& row : kWindowsRows) {
    if (row.windows_error == windows_error) return row.code;
  }
  if (windows_error >= 1 && windows_error <= static_cast<unsigned long>(DosError::lock_violation)) {
    return static_cast<DosError>(windows_error);
  }
  return DosError::access_denied;
}
#endif

}  // namespace ploven
