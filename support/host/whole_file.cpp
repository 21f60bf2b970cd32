// Reading a whole file.
#include "support/host/whole_file.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace ploven {

// Reads a file in blocks of up to 64 KiB until a read returns nothing or one byte more than
// `limit` is held; the overload by name opens the file first and hands it here. With a limit of
// 10, reading stops at 11 bytes. After an error `bytes` keeps what was read before it.
DosError read_whole_file(host::File& file, std::string& bytes, std::size_t limit) {
  bytes.clear();
  std::array<std::uint8_t, 64 * 1024> block;
  for (std::uint64_t offset = 0; bytes.size() <= limit;) {
    const std::size_t wanted = std::min(block.size(), limit + 1 - bytes.size());
    std::size_t got = 0;
    if (const DosError error =
            host::read_file_at(file, offset, std::span(block).first(wanted), got);
        error != DosError::none) {
      return error;
    }
    if (got == 0) break;
    bytes.append(reinterpret_cast<const char*>(block.data()), got);
    offset += got;
  }
  return DosError::none;
}

DosError read_whole_file(std::string_view name, std::string& bytes, std::size_t limit) {
  host::File file;
  if (const DosError error =
          host::open_existing(name, host::Access::read, host::Share::deny_none, file);
      error != DosError::none) {
    return error;
  }
  return read_whole_file(file, bytes, limit);
}

// The && chain fixes the order: a failed or short write stops before the truncation, and the flush
// comes last so that it covers the new length too.
bool write_end_at(host::File& file, std::uint64_t offset, std::string_view bytes) {
  std::size_t written = 0;
  return host::write_file_at(file, offset,
                             {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                             written) == DosError::none &&
         written == bytes.size() &&
         host::truncate_file(file, offset + bytes.size()) == DosError::none &&
         host::flush_file(file) == DosError::none;
}

}  // namespace ploven
