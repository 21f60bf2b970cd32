// The host primitives over Win32: DOS-style names on Windows's own case-insensitive file system.
//
// Names are bytes of the DOS code page; they reach the wide-character calls through the OEM
// code page (CP_OEMCP), which is the code page a board's files were named in. The file system
// finds every spelling of a name by itself, so the resolver only turns "/" into "\" and keeps
// the names as given; a drive prefix ("C:") means the drive.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>

#include "support/host/host.h"
#include "support/host/host_native.h"
#include "support/host/win32/command_line.h"
#include "support/values/dos_name.h"

namespace ploven::host::native {
namespace {

DosError last_error() { return dos_error_from_windows(GetLastError()); }

HANDLE handle_of(const File& file) { return reinterpret_cast<HANDLE>(file.native()); }

std::intptr_t native_of(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

std::wstring wide(std::string_view bytes) {
  if (bytes.empty()) return {};
  const int size = static_cast<int>(bytes.size());
  const int length = MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), size, nullptr, 0);
  std::wstring result(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), size, result.data(), length);
  return result;
}

std::string narrow(const wchar_t* text) {
  const int length = WideCharToMultiByte(CP_OEMCP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return {};
  std::string result(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_OEMCP, 0, text, -1, result.data(), length, nullptr, nullptr);
  result.pop_back();  // the terminating NUL
  return result;
}

std::string with_backslashes(std::string_view name) {
  std::string path(name);
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// INVALID_FILE_ATTRIBUTES when the entry does not exist (or cannot be seen).
DWORD attributes_of(const std::string& path) { return GetFileAttributesW(wide(path).c_str()); }

bool is_directory(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Whether `directory` (which may end in "\" or ":") is an existing directory.
bool directory_exists(const std::string& directory) {
  const bool ends_path = directory.back() == '\\' || directory.back() == ':';
  return is_directory(attributes_of(directory + (ends_path ? "." : "\\.")));
}

bool is_disk_file(HANDLE handle) { return GetFileType(handle) == FILE_TYPE_DISK; }

// Whether a path's last component is the null device, which Windows finds in every directory
// and with any extension (NUL, nul.txt).
bool is_null_device(const std::string& path) {
  const std::size_t start = path.find_last_of("\\:") + 1;
  const std::string_view last = std::string_view(path).substr(start);
  return same_name_ignoring_case(last.substr(0, last.find('.')), "NUL");
}

DWORD desired_access(Access access) {
  switch (access) {
    case Access::read:
      return GENERIC_READ;
    case Access::write:
      return GENERIC_WRITE;
    case Access::read_write:
      return GENERIC_READ | GENERIC_WRITE;
  }
  return GENERIC_READ;
}

// Every node of a board opens the same files, so even the compatibility mode lets the others
// read and write; deny-none also lets them rename and delete.
DWORD share_mode(Share share) {
  switch (share) {
    case Share::compatibility:
      return FILE_SHARE_READ | FILE_SHARE_WRITE;
    case Share::deny_none:
      return FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  }
  return FILE_SHARE_READ | FILE_SHARE_WRITE;
}

DosError open_path(const std::string& path, DWORD access, DWORD share, DWORD disposition,
                   File& file, DWORD flags = FILE_ATTRIBUTE_NORMAL) {
  const HANDLE handle =
      CreateFileW(wide(path).c_str(), access, share, nullptr, disposition, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return last_error();
  file = File(native_of(handle));
  return DosError::none;
}

DosError duplicate(DWORD standard_handle, File& file) {
  const HANDLE source = GetStdHandle(standard_handle);
  if (source == nullptr || source == INVALID_HANDLE_VALUE) return DosError::invalid_handle;
  HANDLE copy = nullptr;
  const HANDLE process = GetCurrentProcess();
  if (!DuplicateHandle(process, source, process, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    return last_error();
  }
  file = File(native_of(copy));
  return DosError::none;
}

DosError file_position(HANDLE handle, LARGE_INTEGER& position) {
  LARGE_INTEGER zero{};
  return SetFilePointerEx(handle, zero, &position, FILE_CURRENT) ? DosError::none : last_error();
}

DosError set_position(HANDLE handle, LARGE_INTEGER position) {
  return SetFilePointerEx(handle, position, nullptr, FILE_BEGIN) ? DosError::none : last_error();
}

OVERLAPPED at_offset(std::uint64_t offset) {
  OVERLAPPED overlapped{};
  overlapped.Offset = static_cast<DWORD>(offset);
  overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return overlapped;
}

// A positioned transfer on a synchronous handle moves the file pointer; the positioned reads
// and writes of this interface leave it where it was, as pread and pwrite do.
class KeepPosition {
 public:
  explicit KeepPosition(HANDLE handle) : handle_(handle) {
    kept_ = is_disk_file(handle) && file_position(handle, position_) == DosError::none;
  }
  ~KeepPosition() {
    if (kept_) set_position(handle_, position_);
  }
  KeepPosition(const KeepPosition&) = delete;
  KeepPosition& operator=(const KeepPosition&) = delete;

 private:
  HANDLE handle_;
  LARGE_INTEGER position_{};
  bool kept_ = false;
};

// The directory part of a find pattern, as a path to put "\*" behind: "" for the current
// directory, "\" for the root, "C:" for the current directory of a drive.
std::string directory_part(std::string_view pattern) {
  const std::size_t cut = pattern.find_last_of("\\/:");
  if (cut == std::string_view::npos) return {};
  if (pattern[cut] == ':') return std::string(pattern.substr(0, cut + 1));
  std::string_view directory = pattern.substr(0, cut);
  while (!directory.empty() && is_dos_separator(directory.back())) directory.remove_suffix(1);
  if (directory.empty() || directory.back() == ':') {
    return with_backslashes(directory) + "\\";  // the root, of a drive or of the current one
  }
  return with_backslashes(directory);
}

DWORD standard_handle_of(StandardStream stream) {
  switch (stream) {
    case StandardStream::input:
      return STD_INPUT_HANDLE;
    case StandardStream::output:
      return STD_OUTPUT_HANDLE;
    case StandardStream::error:
      return STD_ERROR_HANDLE;
  }
  return STD_ERROR_HANDLE;
}

// What one ReadFile or WriteFile call takes of `size` bytes.
DWORD chunk_of(std::size_t size) {
  return static_cast<DWORD>(std::min<std::size_t>(size, std::numeric_limits<DWORD>::max()));
}

// Where a lock's bytes start, and how many: the file's own as far as any file grows, or the one
// byte past them.
struct LockBytes {
  OVERLAPPED start;
  DWORD length_low, length_high;
};

LockBytes lock_bytes(LockRange range) {
  if (range == LockRange::turnstile) return {at_offset(turnstile_offset), 1, 0};
  return {at_offset(0), static_cast<DWORD>(turnstile_offset),
          static_cast<DWORD>(turnstile_offset >> 32)};
}

// The rule of writes (see host.h) in every directory: a file opened as itself, its links not
// followed, that is a link or has several names is access_denied. A device (NUL) has neither.
DosError refuse_turned_aside(const File& opened) {
  if (!is_disk_file(handle_of(opened))) return DosError::none;
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(handle_of(opened), &information)) return last_error();
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
      information.nNumberOfLinks > 1) {
    return DosError::access_denied;
  }
  return DosError::none;
}

// Whether `path` still names the file open on `file`, and not a link or another file; with
// `open_flags` 0, the file that a link leads to.
bool names_file(const std::string& path, const File& file,
                DWORD open_flags = FILE_FLAG_OPEN_REPARSE_POINT) {
  const HANDLE handle = CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, open_flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const File named(native_of(handle));
  return native::same_file(named, file);
}

}  // namespace

// A link (a reparse point) is not followed here: replacing the file it leads to is refused. Hard
// links are not counted.
DosError link_target(const std::string& path, LinkTarget& target) {
  const DWORD attributes = attributes_of(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return dos_error_from_windows(GetLastError());
  target.is_link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if (target.is_link) return DosError::access_denied;
  target.host_path = path;
  return DosError::none;
}

// A link is not followed here (see link_target), so a create makes nothing through one.
DosError creation_path(const std::string&, std::string&, bool&) { return DosError::none; }

// A trailing separator names a directory, which no file operation accepts. A missing directory
// on the way is path_not_found, as the POSIX resolver has it.
DosError resolve(std::string_view name, std::string& host_path, bool& exists) {
  const DosName dos = split_dos_name(name);
  if (dos.trailing_separator) return DosError::path_not_found;
  if (dos.components.empty()) {
    if (!dos.absolute) return DosError::file_not_found;  // no name at all, or a bare drive
    host_path = with_backslashes(name);
    exists = true;
    return DosError::none;
  }
  std::string path = with_backslashes(name);
  const DWORD attributes = attributes_of(path);
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    host_path = std::move(path);
    exists = true;
    return DosError::none;
  }
  const DWORD error = GetLastError();
  if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
    return dos_error_from_windows(error);
  }
  // The directory that the missing last component would go into.
  if (const std::size_t cut = path.find_last_of("\\:"); cut != std::string::npos) {
    if (!directory_exists(path.substr(0, cut + 1))) return DosError::path_not_found;
  }
  host_path = std::move(path);
  return DosError::none;
}

DosError open_file(const std::string& path, Access access, Share share, File& file) {
  if (is_directory(attributes_of(path))) return DosError::access_denied;
  File opened;
  const DWORD flags =
      FILE_ATTRIBUTE_NORMAL | (access == Access::read ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  if (const DosError error =
          open_path(path, desired_access(access), share_mode(share), OPEN_EXISTING, opened, flags);
      error != DosError::none) {
    return error;
  }
  if (access != Access::read) {
    if (const DosError error = refuse_turned_aside(opened); error != DosError::none) return error;
  }
  // A device name (CON, COM1, ...) or a pipe would never come to an end of its data; like a
  // directory, they are no files of DOS's. NUL may be named to throw output away.
  if (!is_disk_file(handle_of(opened)) && !is_null_device(path)) return DosError::access_denied;
  file = std::move(opened);
  return DosError::none;
}

// CREATE_NEW refuses every existing name, a link's too: one that another program made meanwhile
// is opened by the rule of writes.
DosError create_file(const std::string& path, File& file) {
  const DosError created = open_path(path, GENERIC_READ | GENERIC_WRITE,
                                     share_mode(Share::compatibility), CREATE_NEW, file);
  if (created != DosError::file_exists) return created;
  const DosError opened = open_file(path, Access::read_write, Share::compatibility, file);
  return opened == DosError::file_not_found ? DosError::access_denied : opened;
}

// CREATE_NEW refuses every existing name, a link's too. The file is opened so that it can be
// renamed while open, and its lock marks it in use.
DosError create_new_file(const std::string& path, File& file) {
  File created;
  if (const DosError error =
          open_path(path, GENERIC_READ | GENERIC_WRITE | DELETE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, CREATE_NEW, created);
      error != DosError::none) {
    return error;
  }
  if (const DosError error = try_lock(created, LockKind::exclusive); error != DosError::none) {
    return error;
  }
  file = std::move(created);
  return DosError::none;
}

// A writer holds its exclusive lock as long as it lives; a shared one is refused then. Once the
// lock is had the file is nobody's, and no new writer takes a name that exists.
DosError delete_unused_file(const std::string& path, bool only_look) {
  const DWORD attributes = attributes_of(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return last_error();
  if ((attributes &
       (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_READONLY)) != 0) {
    return DosError::access_denied;
  }
  {
    File opened;
    if (const DosError error =
            open_path(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      OPEN_EXISTING, opened);
        error != DosError::none) {
      return error;
    }
    if (!is_disk_file(handle_of(opened))) return DosError::access_denied;
    if (const DosError error = try_lock(opened, LockKind::shared); error != DosError::none) {
      return error;
    }
  }
  if (only_look) return DosError::none;
  return DeleteFileW(wide(path).c_str()) ? DosError::none : last_error();
}

DosError open_null_device(Access access, File& file) {
  return open_path("NUL", desired_access(access), FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                   file);
}

DosError duplicate_standard(StandardStream stream, File& file) {
  return duplicate(standard_handle_of(stream), file);
}

DosError close_handle(std::intptr_t handle) {
  return CloseHandle(reinterpret_cast<HANDLE>(handle)) ? DosError::none : last_error();
}

bool is_disk_file(const File& file) { return is_disk_file(handle_of(file)); }

bool is_character_device(const File& file) {
  return GetFileType(handle_of(file)) == FILE_TYPE_CHAR;
}

// A pipe whose writer is gone has ended.
DosError read_some(File& file, std::span<std::uint8_t> buffer, std::size_t& got) {
  got = 0;
  DWORD n = 0;
  if (!ReadFile(handle_of(file), buffer.data(), chunk_of(buffer.size()), &n, nullptr)) {
    const DWORD error = GetLastError();
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return DosError::none;
    return dos_error_from_windows(error);
  }
  got = n;
  return DosError::none;
}

DosError read_some_at(File& file, std::uint64_t offset, std::span<std::uint8_t> buffer,
                      std::size_t& got) {
  got = 0;
  const HANDLE handle = handle_of(file);
  const KeepPosition keep(handle);
  OVERLAPPED overlapped = at_offset(offset);
  DWORD n = 0;
  if (!ReadFile(handle, buffer.data(), chunk_of(buffer.size()), &n, &overlapped)) {
    const DWORD error = GetLastError();
    if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return DosError::none;
    return dos_error_from_windows(error);
  }
  got = n;
  return DosError::none;
}

DosError write_some(File& file, std::span<const std::uint8_t> bytes, std::size_t& written) {
  written = 0;
  DWORD n = 0;
  if (!WriteFile(handle_of(file), bytes.data(), chunk_of(bytes.size()), &n, nullptr)) {
    return last_error();
  }
  written = n;
  return DosError::none;
}

DosError write_some_at(File& file, std::uint64_t offset, std::span<const std::uint8_t> bytes,
                       std::size_t& written) {
  written = 0;
  const HANDLE handle = handle_of(file);
  const KeepPosition keep(handle);
  OVERLAPPED overlapped = at_offset(offset);
  DWORD n = 0;
  if (!WriteFile(handle, bytes.data(), chunk_of(bytes.size()), &n, &overlapped)) {
    return last_error();
  }
  written = n;
  return DosError::none;
}

DosError seek(File& file, std::uint64_t offset) {
  LARGE_INTEGER position{};
  position.QuadPart = static_cast<LONGLONG>(offset);
  return set_position(handle_of(file), position);
}

DosError size_of(File& file, std::uint64_t& size) {
  size = 0;
  if (!is_disk_file(file)) return DosError::none;
  LARGE_INTEGER length{};
  if (!GetFileSizeEx(handle_of(file), &length)) return last_error();
  size = static_cast<std::uint64_t>(length.QuadPart);
  return DosError::none;
}

// SetEndOfFile cuts at the handle's position, which is put back afterwards.
DosError truncate(File& file, std::uint64_t length) {
  const HANDLE handle = handle_of(file);
  LARGE_INTEGER position{};
  if (const DosError error = file_position(handle, position); error != DosError::none) {
    return error;
  }
  LARGE_INTEGER end{};
  end.QuadPart = static_cast<LONGLONG>(length);
  if (const DosError error = set_position(handle, end); error != DosError::none) return error;
  const DosError error = SetEndOfFile(handle) ? DosError::none : last_error();
  set_position(handle, position);
  return error;
}

DosError flush(File& file) {
  return FlushFileBuffers(handle_of(file)) ? DosError::none : last_error();
}

bool leads_to_file(const std::string& path, const File& file) { return names_file(path, file, 0); }

bool same_file(const File& a, const File& b) {
  BY_HANDLE_FILE_INFORMATION first{};
  BY_HANDLE_FILE_INFORMATION second{};
  return GetFileInformationByHandle(handle_of(a), &first) &&
         GetFileInformationByHandle(handle_of(b), &second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

// A byte-range lock belongs to this handle: it conflicts with every other handle, in this
// process too.
DosError try_lock(File& file, LockKind kind, LockRange range) {
  const DWORD flags =
      (kind == LockKind::shared ? 0 : LOCKFILE_EXCLUSIVE_LOCK) | LOCKFILE_FAIL_IMMEDIATELY;
  LockBytes bytes = lock_bytes(range);
  if (LockFileEx(handle_of(file), flags, 0, bytes.length_low, bytes.length_high, &bytes.start)) {
    return DosError::none;
  }
  const DWORD error = GetLastError();
  if (error == ERROR_LOCK_VIOLATION || error == ERROR_SHARING_VIOLATION ||
      error == ERROR_IO_PENDING) {
    return DosError::sharing_violation;
  }
  return dos_error_from_windows(error);
}

// A waited LockFileEx would queue the waiters, but its wait cannot be cut off everywhere: wine,
// where the Windows build is tested, does not cancel it. The turnstile gives the first in line
// its turn all the same.
DosError wait_for_lock(File& file, LockKind kind, LockRange range,
                       std::chrono::steady_clock::time_point deadline) {
  return try_lock_until(file, kind, range, deadline);
}

DosError unlock(File& file, LockRange range) {
  LockBytes bytes = lock_bytes(range);
  if (UnlockFileEx(handle_of(file), 0, bytes.length_low, bytes.length_high, &bytes.start)) {
    return DosError::none;
  }
  const DWORD error = GetLastError();
  return error == ERROR_NOT_LOCKED ? DosError::none : dos_error_from_windows(error);
}

// Windows's own wildcards are not used (they also match the short names). A normal search sees
// files only, neither hidden nor system ones.
DosError list_pattern_directory(std::string_view pattern, std::vector<DirectoryEntry>& entries) {
  const std::string directory = directory_part(pattern);
  if (!directory.empty() && !directory_exists(directory)) return DosError::path_not_found;
  std::string search = directory;
  if (!search.empty() && search.back() != '\\' && search.back() != ':') search += '\\';
  search += '*';

  WIN32_FIND_DATAW found{};
  const HANDLE find = FindFirstFileExW(wide(search).c_str(), FindExInfoBasic, &found,
                                       FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES) return DosError::none;
    return dos_error_from_windows(error);
  }
  constexpr DWORD not_a_normal_file = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN |
                                      FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DEVICE;
  DWORD error = ERROR_NO_MORE_FILES;
  do {
    std::string entry = narrow(found.cFileName);
    if (entry.empty() || entry == "." || entry == "..") continue;
    entries.push_back({std::move(entry), (found.dwFileAttributes & not_a_normal_file) == 0});
  } while (FindNextFileW(find, &found) || (error = GetLastError()) != ERROR_NO_MORE_FILES);
  FindClose(find);
  return error == ERROR_NO_MORE_FILES ? DosError::none : dos_error_from_windows(error);
}

DosError rename_no_replace(const std::string& old_path, const std::string& new_path) {
  if (MoveFileExW(wide(old_path).c_str(), wide(new_path).c_str(), 0)) return DosError::none;
  const DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return DosError::access_denied;
  return dos_error_from_windows(error);
}

// The file open on `from_file` shares its deletion, so it can be moved while open. A read-only
// `to` would refuse to be replaced; its attribute is set aside for the move and given to the
// file that takes its place.
DosError replace_file(File& from_file, const std::string& from_path, const std::string& to_path,
                      bool to_exists) {
  if (!names_file(from_path, from_file)) return DosError::file_not_found;
  if (to_exists) {
    File to;
    if (open_path(to_path, FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING, to,
                  FILE_FLAG_OPEN_REPARSE_POINT) == DosError::none) {
      if (const DosError error = refuse_turned_aside(to); error != DosError::none) return error;
    }
  }
  const std::wstring wide_to = wide(to_path);
  const DWORD old_attributes = to_exists ? attributes_of(to_path) : INVALID_FILE_ATTRIBUTES;
  const bool read_only =
      old_attributes != INVALID_FILE_ATTRIBUTES && (old_attributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (read_only &&
      !SetFileAttributesW(wide_to.c_str(), old_attributes & ~FILE_ATTRIBUTE_READONLY)) {
    return last_error();
  }
  if (!MoveFileExW(wide(from_path).c_str(), wide_to.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DosError error = last_error();
    if (read_only) SetFileAttributesW(wide_to.c_str(), old_attributes);
    return error;
  }
  if (read_only) {
    const DWORD now = GetFileAttributesW(wide_to.c_str());
    if (now != INVALID_FILE_ATTRIBUTES &&
        !SetFileAttributesW(wide_to.c_str(), now | FILE_ATTRIBUTE_READONLY)) {
      return last_error();
    }
  }
  return DosError::none;
}

DosError delete_file(const std::string& path) {
  const DWORD attributes = attributes_of(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return last_error();
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
    return DosError::access_denied;
  }
  return DeleteFileW(wide(path).c_str()) ? DosError::none : last_error();
}

namespace {

LocalTime local_fields(const SYSTEMTIME& time) {
  LocalTime result;
  result.year = time.wYear;
  result.month = time.wMonth;
  result.day = time.wDay;
  result.hour = time.wHour;
  result.minute = time.wMinute;
  result.second = time.wSecond;
  result.hundredths = time.wMilliseconds / 10;
  return result;
}

}  // namespace

LocalTime local_time() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return local_fields(now);
}

// A FILETIME counts 100-nanosecond ticks from the start of 1601 (UTC).
LocalTime local_time_at(std::int64_t seconds) {
  constexpr std::int64_t seconds_before_1970 = 11'644'473'600;
  constexpr std::int64_t ticks_per_second = 10'000'000;
  if (seconds < -seconds_before_1970 ||
      seconds > std::numeric_limits<std::int64_t>::max() / ticks_per_second - seconds_before_1970) {
    return LocalTime();
  }
  ULARGE_INTEGER ticks{};
  ticks.QuadPart = static_cast<ULONGLONG>((seconds + seconds_before_1970) * ticks_per_second);
  const FILETIME universal_ticks{ticks.LowPart, ticks.HighPart};
  SYSTEMTIME universal{}, local{};
  if (!FileTimeToSystemTime(&universal_ticks, &universal) ||
      !SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local)) {
    return LocalTime();
  }
  return local_fields(local);
}

// Windows keeps each drive's current directory in entries that begin with "="; they are no
// name=value entries and DOS has no such thing, so they are left out.
std::vector<std::string> environment() {
  std::vector<std::string> entries;
  char* block = GetEnvironmentStringsA();
  if (block == nullptr) return entries;
  for (const char* entry = block; *entry != '\0';) {
    const std::string_view text(entry);
    if (text.front() != '=') entries.emplace_back(text);
    entry += text.size() + 1;
  }
  FreeEnvironmentStringsA(block);
  return entries;
}

void write_standard(StandardStream stream, std::string_view bytes) {
  const HANDLE handle = GetStdHandle(standard_handle_of(stream));
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  while (!bytes.empty()) {
    DWORD n = 0;
    if (!WriteFile(handle, bytes.data(), chunk_of(bytes.size()), &n, nullptr) || n == 0) return;
    bytes.remove_prefix(n);
  }
}

// The tail as it was typed, quotes and runs of blanks included: the C run-time's argv has
// lost them.
std::string command_tail(int /*argc*/, char** /*argv*/) {
  const char* line = GetCommandLineA();
  return std::string(tail_after_program_name(line == nullptr ? "" : line));
}

}  // namespace ploven::host::native
