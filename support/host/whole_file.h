// A whole file read at once by its DOS name, for tools that look at a file as a whole; and a
// file's end written anew in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "support/host/host.h"

namespace ploven {

// The bytes of the file, opened for reading without denying anyone anything. At most `limit`
// bytes and one more are read: a result longer than `limit` tells that the file is larger.
DosError read_whole_file(std::string_view name, std::string& bytes,
                         std::size_t limit = std::numeric_limits<std::size_t>::max() - 1);

// The same from a file that is open already, from its start.
DosError read_whole_file(host::File& file, std::string& bytes,
                         std::size_t limit = std::numeric_limits<std::size_t>::max() - 1);

// Writes the bytes at `offset` and ends the file after them, on the disk itself before it returns.
// False when any of it fails (a full disk too).
bool write_end_at(host::File& file, std::uint64_t offset, std::string_view bytes);

}  // namespace ploven
