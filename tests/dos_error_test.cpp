// DOS error codes: their run-time error numbers and the host errno mapping.
#include "support/dos_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace ploven {
namespace {

struct NumberCase {
  int code;
  std::int16_t want;
};

// Every DOS code as the run-time error stop numbers it.
constexpr NumberCase kNumberCases[] = {
    {0, 51},  {1, 75},  {2, 53},   {3, 76},  {4, 67},  {5, 75},  {6, 51},   {7, 241},
    {8, 7},   {9, 241}, {10, 241}, {11, 51}, {12, 51}, {13, 51}, {14, 68},  {15, 68},
    {16, 75}, {17, 74}, {18, 53},  {19, 70}, {20, 68}, {21, 71}, {22, 51},  {23, 72},
    {24, 51}, {25, 72}, {26, 72},  {27, 72}, {28, 27}, {29, 72}, {30, 72},  {31, 57},
    {32, 70}, {33, 70}, {34, 75},  {35, 75}, {39, 75}, {80, 75}, {255, 75}, {65535, 75},
};

TEST(RuntimeErrorNumber, EveryDosCode) {
  for (const NumberCase& c : kNumberCases) {
    EXPECT_EQ(runtime_error_number(static_cast<DosError>(c.code)), c.want) << "DOS code " << c.code;
  }
}

struct ErrnoCase {
  int host_errno;
  DosError want;
};

constexpr ErrnoCase kErrnoCases[] = {
    {ENOENT, DosError::file_not_found},
    {ENOTDIR, DosError::path_not_found},
    {ENAMETOOLONG, DosError::path_not_found},
    {ELOOP, DosError::path_not_found},
    {EACCES, DosError::access_denied},
    {EPERM, DosError::access_denied},
    {EISDIR, DosError::access_denied},
    {ENOTEMPTY, DosError::access_denied},
    {EROFS, DosError::write_protected},
    {EMFILE, DosError::too_many_open_files},
    {ENFILE, DosError::too_many_open_files},
    {ENOMEM, DosError::insufficient_memory},
    {EBADF, DosError::invalid_handle},
    {EIO, DosError::general_failure},
    {EXDEV, DosError::not_same_device},
    {EEXIST, DosError::file_exists},
    {EBUSY, DosError::sharing_violation},
    {ETXTBSY, DosError::sharing_violation},
    {EAGAIN, DosError::lock_violation},
    {EWOULDBLOCK, DosError::lock_violation},
    {EDEADLK, DosError::lock_violation},
    {ENOLCK, DosError::lock_violation},
    {ENOSPC, DosError::handle_disk_full},
    {EDQUOT, DosError::handle_disk_full},
    {EFBIG, DosError::handle_disk_full},
    {ENXIO, DosError::invalid_drive},
    {ENODEV, DosError::invalid_drive},
    {EINVAL, DosError::invalid_function},
    // Without a closer meaning: the catch-all access error.
    {0, DosError::access_denied},
    {ESPIPE, DosError::access_denied},
    {EPIPE, DosError::access_denied},
    {EINTR, DosError::access_denied},
    {-1, DosError::access_denied},
    {100000, DosError::access_denied},
};

TEST(DosErrorFromErrno, EveryMappedValueAndTheCatchAll) {
  for (const ErrnoCase& c : kErrnoCases) {
    EXPECT_EQ(dos_error_from_errno(c.host_errno), c.want) << "errno " << c.host_errno;
  }
}

}  // namespace
}  // namespace ploven
