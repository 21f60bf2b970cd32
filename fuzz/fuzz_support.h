// Shared pieces of the fuzz targets: how a finding is reported, a scratch directory, files.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace ploven::fuzzing {

// The bytes as a C string literal would spell them, cut after `limit` bytes.
inline std::string escaped(std::string_view bytes, std::size_t limit = 300) {
  std::string out = "\"";
  for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  out += bytes.size() > limit ? "\"..." : "\"";
  return out;
}

// A finding: the reason on standard error, then an abort, which libFuzzer saves as a crash.
[[noreturn]] inline void finding(const std::string& what) {
  std::fprintf(stderr, "\n*** FINDING: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

// A directory of this process's own, made at the first call (on /dev/shm when there is one, as
// every input writes files) and removed when the process exits normally.
inline const std::filesystem::path& scratch_directory() {
  // Never destroyed, so that the removal at exit still finds it.
  static const std::filesystem::path* const path = [] {
    std::error_code ignored;
    std::filesystem::path base = "/dev/shm";
    if (!std::filesystem::is_directory(base, ignored) || ::access(base.c_str(), W_OK) != 0)
      base = std::filesystem::temp_directory_path();
    std::string pattern = (base / "ploven-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) finding("cannot make a scratch directory");
    return new std::filesystem::path(pattern);
  }();
  static const bool removed_at_exit = std::atexit([] {
                                        std::error_code ignored;
                                        std::filesystem::remove_all(*path, ignored);
                                      }) == 0;
  (void)removed_at_exit;
  return *path;
}

inline void write_whole_file(const std::filesystem::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) finding("cannot write " + path.string());
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) finding("cannot write " + path.string());
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

inline std::string read_whole_file(const std::filesystem::path& path) {
  std::string bytes;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  char buffer[65536];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
    bytes.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return bytes;
}

}  // namespace ploven::fuzzing
