// The run-time error numbers of the door in plain words.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/values/dos_error.h"

namespace ploven::sysop {

// What a run-time error number means; a number the library never raises gives "unknown error".
std::string_view error_meaning(std::int16_t number);

// The failure of one file's read or write, in the few words a message naming the file gives:
// "the disk is full", "a directory on the way does not exist"; the meaning where there are no
// fewer words, and "run-time error N" for a number the library never raises.
std::string failure_for_a_file(std::int16_t number);
std::string failure_for_a_file(DosError error);

// Why a file that must be there could not be opened: it is not there, or a directory on the way
// is not, or else `otherwise`.
std::string_view presence_failure(DosError error, std::string_view otherwise);

}  // namespace ploven::sysop
