// What is done with an open file, the same on every host: a read fills the buffer from a disk
// file and takes what is at hand from a device, a full disk is a short write, a device has no
// position, size or disk to flush to, and a lock is waited for.
#include <chrono>
#include <limits>

#include "support/host/host.h"
#include "support/host/host_native.h"

namespace ploven::host {
namespace {

// The largest offset either host's calls take.
constexpr std::uint64_t largest_offset = std::numeric_limits<std::int64_t>::max();

}  // namespace

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (is_open()) native::close_handle(native_);
    native_ = other.release();
  }
  return *this;
}

File::~File() {
  if (is_open()) native::close_handle(native_);
}

std::intptr_t File::release() {
  const std::intptr_t native = native_;
  native_ = invalid;
  return native;
}

DosError read_file(File& file, std::span<std::uint8_t> buffer, std::size_t& got) {
  got = 0;
  const bool disk = native::is_disk_file(file);
  while (got < buffer.size()) {
    std::size_t n = 0;
    if (const DosError error = native::read_some(file, buffer.subspan(got), n);
        error != DosError::none) {
      return error;
    }
    if (n == 0) break;
    got += n;
    if (!disk) break;  // a device or pipe gives what it has at hand
  }
  return DosError::none;
}

DosError read_file_at(File& file, std::uint64_t offset, std::span<std::uint8_t> buffer,
                      std::size_t& got) {
  got = 0;
  while (got < buffer.size()) {
    std::size_t n = 0;
    if (const DosError error = native::read_some_at(file, offset + got, buffer.subspan(got), n);
        error != DosError::none) {
      return error;
    }
    if (n == 0) break;
    got += n;
  }
  return DosError::none;
}

namespace {

// A full disk ends the write early and is no error, as on DOS; the caller sees it in `written`.
template <typename WriteSome>
DosError write_all(std::span<const std::uint8_t> bytes, std::size_t& written,
                   WriteSome write_some) {
  written = 0;
  while (written < bytes.size()) {
    std::size_t n = 0;
    const DosError error = write_some(bytes.subspan(written), written, n);
    if (error == DosError::handle_disk_full) return DosError::none;
    if (error != DosError::none) return error;
    if (n == 0) break;
    written += n;
  }
  return DosError::none;
}

}  // namespace

DosError write_file(File& file, std::span<const std::uint8_t> bytes, std::size_t& written) {
  return write_all(bytes, written,
                   [&](std::span<const std::uint8_t> rest, std::size_t, std::size_t& n) {
                     return native::write_some(file, rest, n);
                   });
}

DosError write_file_at(File& file, std::uint64_t offset, std::span<const std::uint8_t> bytes,
                       std::size_t& written) {
  return write_all(bytes, written,
                   [&](std::span<const std::uint8_t> rest, std::size_t done, std::size_t& n) {
                     return native::write_some_at(file, offset + done, rest, n);
                   });
}

// A device or pipe has no position; seeking it succeeds and changes nothing, as on DOS.
DosError seek_file(File& file, std::uint64_t offset) {
  if (offset > largest_offset) return DosError::invalid_function;
  if (!native::is_disk_file(file)) return DosError::none;
  return native::seek(file, offset);
}

// A device has no size; it reads as an empty file.
DosError file_size(File& file, std::uint64_t& size) { return native::size_of(file, size); }

DosError truncate_file(File& file, std::uint64_t length) {
  if (length > largest_offset) return DosError::handle_disk_full;
  return native::truncate(file, length);
}

// Devices and pipes have no disk to flush to.
DosError flush_file(File& file) {
  if (!native::is_disk_file(file)) return DosError::none;
  return native::flush(file);
}

DosError close_file(File& file) {
  if (!file.is_open()) return DosError::invalid_handle;
  return native::close_handle(file.release());
}

bool is_character_device(const File& file) { return native::is_character_device(file); }

bool same_file(const File& a, const File& b) { return native::same_file(a, b); }

// The writers that wait for a file's lock queue at its turnstile, a lock of the byte past the
// file's bytes: the first in line holds it while it waits for the lock itself. So a holder that
// lets the lock go and asks for it again at once finds the turnstile taken and queues too, and
// the lock goes to the one that waited; the host's waits hand each lock on as it is let go.
// Readers pass the turnstile side by side (a shared lock of it, which needs no write access),
// but not while a writer waits there.
DosError lock_file(File& file, std::chrono::milliseconds wait, LockKind kind) {
  using native::LockRange;
  const std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + wait;
  const auto take = [&](LockRange range) {
    const DosError tried = native::try_lock(file, kind, range);
    if (tried != DosError::sharing_violation || wait <= std::chrono::milliseconds(0)) return tried;
    return native::wait_for_lock(file, kind, range, deadline);
  };
  if (const DosError error = take(LockRange::turnstile); error != DosError::none) {
    return error;
  }
  const DosError locked = take(LockRange::data);
  native::unlock(file, LockRange::turnstile);
  return locked;
}

DosError unlock_file(File& file) { return native::unlock(file); }

}  // namespace ploven::host
