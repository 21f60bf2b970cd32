// A user's rights over Win32: the access lists are the host's to judge, so only the read-only
// attribute, which refuses every user a write, is looked at; another user cannot be named.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "support/host/host_rights.h"

namespace ploven::host {

DoorUser running_user() {
  DoorUser user;
  char name[257];
  DWORD size = sizeof name;
  if (GetUserNameA(name, &size)) user.name = name;
  return user;
}

bool named_user(std::string_view name, DoorUser&, std::string& reason) {
  reason = "the rights of another user (" + std::string(name) +
           ") are not worked out on Windows: run the check as that user";
  return false;
}

bool owner_of(const std::string&, DoorUser&) { return false; }

bool is_superuser(const DoorUser&) { return false; }

std::optional<Refusal> refusal_of(const DoorUser&, const std::string& host_path, Right right) {
  const DWORD attributes = GetFileAttributesA(host_path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  const bool writes = right == Right::read_write || right == Right::replace;
  if (!writes || (attributes & FILE_ATTRIBUTE_READONLY) == 0 ||
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::nullopt;
  }
  Refusal refused;
  refused.path = host_path;
  refused.lacking = "write";
  refused.read_only_file_system = false;
  refused.mode = 0444;
  return refused;
}

std::optional<Refusal> entry_refusal_of(const DoorUser&, const std::string&) {
  return std::nullopt;
}

bool modified_at(const std::string& host_path, std::int64_t& seconds) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(host_path.c_str(), GetFileExInfoStandard, &data)) return false;
  ULARGE_INTEGER ticks;
  ticks.LowPart = data.ftLastWriteTime.dwLowDateTime;
  ticks.HighPart = data.ftLastWriteTime.dwHighDateTime;
  // 100 ns ticks since 1601.
  seconds = static_cast<std::int64_t>(ticks.QuadPart / 10000000ULL) - 11644473600LL;
  return true;
}

}  // namespace ploven::host
