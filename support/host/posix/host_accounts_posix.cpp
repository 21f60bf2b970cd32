// Reading /etc/passwd and /etc/group: whole, then line by line and field by field.
#include "support/host/posix/host_accounts_posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace ploven::host::native {
namespace {

constexpr std::size_t account_file_limit = std::size_t(64) << 20;

bool read_whole(const char* path, std::string& bytes) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  char block[8192];
  ssize_t got = 0;
  while ((got = ::read(fd, block, sizeof block)) != 0) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 || bytes.size() > account_file_limit) {
      ::close(fd);
      return false;
    }
    bytes.append(block, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return true;
}

}  // namespace

bool read_account_file(const char* path, std::vector<std::vector<std::string>>& lines) {
  std::string bytes;
  if (!read_whole(path, bytes)) return false;
  lines.clear();
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t end = std::min(bytes.find('\n', at), bytes.size());
    std::vector<std::string>& fields = lines.emplace_back();
    for (std::size_t field = at;;) {
      const std::size_t colon = std::min(bytes.find(':', field), end);
      fields.emplace_back(bytes, field, colon - field);
      if (colon == end) break;
      field = colon + 1;
    }
    at = end + 1;
  }
  return true;
}

bool id_field(std::string_view field, std::uint32_t& id) {
  if (field.empty() || field.size() > 10) return false;
  std::uint64_t value = 0;
  for (const char c : field) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > UINT32_MAX) return false;
  id = static_cast<std::uint32_t>(value);
  return true;
}

}  // namespace ploven::host::native
