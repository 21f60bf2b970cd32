// The table of the run-time error numbers and their meanings.
#include "sysop/error_meanings.h"

#include <algorithm>
#include <array>
#include <string>

#include "support/run/runtime.h"

namespace ploven::sysop {
namespace {

// Each number with its meaning, and the few words that a message about one file gives for it
// (where the tool has any; else the meaning).
struct Meaning {
  // The key that meaning_of searches for; the other two members are only wording.
  std::int16_t number;
  std::string_view meaning;
  // Left out where the general meaning serves for a file as well; failure_for_a_file takes empty
  // as "use the meaning".
  std::string_view for_a_file = {};
};

// The array's size is deduced, so a new entry needs no count changed. The texts are literals,
// which live as long as the program, so views of them can be handed out freely.
constexpr std::array meanings = {
    Meaning{errors::bad_argument, "argument out of range"},
    Meaning{errors::overflow, "overflow"},
    Meaning{errors::out_of_memory, "out of memory"},
    Meaning{errors::division_by_zero, "division by zero"},
    Meaning{errors::out_of_string_space, "out of string space"},
    Meaning{errors::text_too_long, "text too long: a text or a line read is over 16,366 bytes",
            "a line is too long"},
    Meaning{errors::out_of_paper, "out of paper"},
    Meaning{errors::internal_error, "internal error: the system reported a condition not expected"},
    Meaning{errors::bad_channel, "the file is not open (an earlier step failed to open it)"},
    Meaning{errors::file_not_found, "file not found", "the file does not exist"},
    Meaning{errors::bad_file_mode, "bad file mode: the operation does not fit the file (a device)"},
    Meaning{errors::file_already_open, "file already open"},
    Meaning{errors::device_error, "device input/output error"},
    Meaning{errors::file_already_exists, "file already exists", "no free scratch file name"},
    Meaning{errors::bad_record_length, "bad record length"},
    Meaning{errors::disk_full, "disk full: a write wrote fewer bytes than asked",
            "the disk is full"},
    Meaning{errors::input_past_end, "input past end: the file has no more lines",
            "the file ends before that line"},
    Meaning{errors::bad_record_number, "bad record number"},
    Meaning{errors::bad_file_name, "bad file name (empty, a wildcard, or too long)",
            "the name is not a usable file name (too long, or a wildcard in it)"},
    Meaning{errors::too_many_files, "too many open files"},
    Meaning{errors::device_unavailable, "device unavailable"},
    Meaning{errors::permission_denied, "permission denied: locked or in use by another program",
            "access denied (the rights, or not a plain file)"},
    Meaning{errors::disk_not_ready, "disk not ready"},
    Meaning{errors::disk_media_error, "disk media error"},
    Meaning{errors::rename_across_disks, "rename across disks"},
    Meaning{errors::path_file_access_error, "access denied (permissions, or not a plain file)",
            "access denied (the rights, or not a plain file)"},
    Meaning{errors::path_not_found, "path not found: a directory on the way is missing",
            "a directory on the way does not exist"},
    Meaning{errors::memory_control_failure, "memory control failure"},
    Meaning{errors::internal_inconsistency, "internal inconsistency of the library"},
};

// Null means that the number is not in the table, and both callers must test for it.
const Meaning* meaning_of(std::int16_t number) {
  // A plain search from the front: the entries need no order, and if a number stood twice the
  // first would win.
  const auto found = std::find_if(meanings.begin(), meanings.end(),
                                  [&](const Meaning& meaning) { return meaning.number == number; });
  return found == meanings.end() ? nullptr : &*found;
}

}  // namespace

// Gives the full meaning, for a message that names the operation itself; run_dropfile puts it
// after the file and line.
std::string_view error_meaning(std::int16_t number) {
  const Meaning* found = meaning_of(number);
  return found == nullptr ? "unknown error" : found->meaning;
}

// Prefers the short wording: for disk_full it gives "the disk is full", where error_meaning speaks
// of a write of fewer bytes than asked. too_many_files has no short wording, so both give "too
// many open files".
std::string failure_for_a_file(std::int16_t number) {
  const Meaning* found = meaning_of(number);
  // Unlike error_meaning, this keeps an unknown number in the text so that it can be looked up.
  // The text is built here, which is why the function returns a string and not a view.
  if (found == nullptr) return "run-time error " + std::to_string(number);
  return std::string(found->for_a_file.empty() ? found->meaning : found->for_a_file);
}

// Host errors are turned into run-time error numbers first, so that both kinds share one table and
// its wording.
std::string failure_for_a_file(DosError error) {
  return failure_for_a_file(runtime_error_number(error));
}

// Does not use the table: two causes of absence have fixed words, and any other error gives
// `otherwise` back unchanged. The result may be a view of the caller's own text, which must then
// outlive it.
std::string_view presence_failure(DosError error, std::string_view otherwise) {
  return error == DosError::file_not_found   ? "no such file"
         : error == DosError::path_not_found ? "a directory on the way is missing"
                                             : otherwise;
}

}  // namespace ploven::sysop
