// DOS error codes, the host-error mapping into them, and their run-time error numbers.
#pragma once

#include <cstdint>

namespace ploven {

// Numbered as DOS numbers its extended error codes.
enum class DosError : std::uint16_t {
  none = 0,
  invalid_function = 1,
  file_not_found = 2,
  path_not_found = 3,
  too_many_open_files = 4,
  access_denied = 5,
  invalid_handle = 6,
  memory_blocks_destroyed = 7,
  insufficient_memory = 8,
  invalid_memory_block = 9,
  invalid_environment = 10,
  invalid_format = 11,
  invalid_access_code = 12,
  invalid_data = 13,
  reserved = 14,
  invalid_drive = 15,
  remove_current_directory = 16,
  not_same_device = 17,
  no_more_files = 18,
  write_protected = 19,
  unknown_unit = 20,
  drive_not_ready = 21,
  unknown_command = 22,
  data_error = 23,
  bad_request_length = 24,
  seek_error = 25,
  unknown_media = 26,
  sector_not_found = 27,
  out_of_paper = 28,
  write_fault = 29,
  read_fault = 30,
  general_failure = 31,
  sharing_violation = 32,
  lock_violation = 33,
  handle_disk_full = 39,
  file_exists = 80,
};

// The run-time error number that a failing DOS call reports (0 maps to 51, 34 and up to 75).
std::int16_t runtime_error_number(DosError code);

// The DOS code that a host errno value stands for.
DosError dos_error_from_errno(int host_errno);

#ifdef _WIN32
// The DOS code that a Windows error (GetLastError) stands for.
DosError dos_error_from_windows(unsigned long windows_error);
#endif

}  // namespace ploven
