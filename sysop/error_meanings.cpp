// The table of the run-time error numbers and their meanings.
#include "sysop/error_meanings.h"

#include <algorithm>
#include <array>
#include <utility>

#include "support/run/runtime.h"

namespace ploven::sysop {
namespace {

using Meaning = std::pair<std::int16_t, std::string_view>;

constexpr std::array meanings = {
    Meaning{errors::bad_argument, "argument out of range"},
    Meaning{errors::overflow, "overflow"},
    Meaning{errors::out_of_memory, "out of memory"},
    Meaning{errors::division_by_zero, "division by zero"},
    Meaning{errors::out_of_string_space, "out of string space"},
    Meaning{errors::text_too_long, "text too long: a text or a line read is over 16,366 bytes"},
    Meaning{errors::out_of_paper, "out of paper"},
    Meaning{errors::internal_error, "internal error: the system reported a condition not expected"},
    Meaning{errors::bad_channel, "the file is not open (an earlier step failed to open it)"},
    Meaning{errors::file_not_found, "file not found"},
    Meaning{errors::bad_file_mode, "bad file mode: the operation does not fit the file (a device)"},
    Meaning{errors::file_already_open, "file already open"},
    Meaning{errors::device_error, "device input/output error"},
    Meaning{errors::file_already_exists, "file already exists"},
    Meaning{errors::bad_record_length, "bad record length"},
    Meaning{errors::disk_full, "disk full: a write wrote fewer bytes than asked"},
    Meaning{errors::input_past_end, "input past end: the file has no more lines"},
    Meaning{errors::bad_record_number, "bad record number"},
    Meaning{errors::bad_file_name, "bad file name (empty, a wildcard, or too long)"},
    Meaning{errors::too_many_files, "too many open files"},
    Meaning{errors::device_unavailable, "device unavailable"},
    Meaning{errors::permission_denied, "permission denied: locked or in use by another program"},
    Meaning{errors::disk_not_ready, "disk not ready"},
    Meaning{errors::disk_media_error, "disk media error"},
    Meaning{errors::rename_across_disks, "rename across disks"},
    Meaning{errors::path_file_access_error, "access denied (permissions, or not a plain file)"},
    Meaning{errors::path_not_found, "path not found: a directory on the way is missing"},
    Meaning{errors::memory_control_failure, "memory control failure"},
    Meaning{errors::internal_inconsistency, "internal inconsistency of the library"},
};

}  // namespace

std::string_view error_meaning(std::int16_t number) {
  const auto found = std::find_if(meanings.begin(), meanings.end(),
                                  [&](const Meaning& meaning) { return meaning.first == number; });
  return found == meanings.end() ? "unknown error" : found->second;
}

}  // namespace ploven::sysop
