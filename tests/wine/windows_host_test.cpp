// The Windows host's own code, cross-built and run under wine (.ci/windows.sh): the DOS code of
// what a failed Win32 call met, the command tail taken from the command line, and the clock.
// GoogleTest is not at hand for mingw-w64, so the checks are plain; any failure makes the exit
// code 1.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

#include "../command_line_cases.h"
#include "support/host/host.h"
#include "support/host/win32/command_line.h"
#include "support/values/dos_error.h"

namespace {

using ploven::DosError;

int failures = 0;

void expect(bool holds, const std::string& what) {
  if (holds) return;
  ++failures;
  std::fprintf(stderr, "FAILED: %s\n", what.c_str());
}

// The Windows error of a CreateFileA of `name` with `disposition`, or 0 when it opened.
DWORD create_error(const std::string& name, DWORD disposition) {
  const HANDLE handle = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                    nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return GetLastError();
  CloseHandle(handle);
  return 0;
}

struct Situation {
  const char* name;
  DWORD windows_error;
  DosError want;
};

void failed_calls(const std::string& dir) {
  CreateDirectoryA((dir + "\\full").c_str(), nullptr);
  create_error(dir + "\\full\\x", CREATE_ALWAYS);
  create_error(dir + "\\there", CREATE_ALWAYS);
  const HANDLE held = CreateFileA((dir + "\\there").c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  OVERLAPPED at{};
  LockFileEx(held, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at);
  const HANDLE other = CreateFileA((dir + "\\there").c_str(), GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
  OVERLAPPED other_at{};
  const DWORD lock_error =
      LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &other_at)
          ? 0
          : GetLastError();
  const DWORD rmdir_error = RemoveDirectoryA((dir + "\\full").c_str()) ? 0 : GetLastError();
  const Situation situations[] = {
      {"a missing file", create_error(dir + "\\none", OPEN_EXISTING), DosError::file_not_found},
      {"a missing directory on the way", create_error(dir + "\\no\\such", OPEN_EXISTING),
       DosError::path_not_found},
      {"a name Windows refuses", create_error(dir + "\\a<b", CREATE_ALWAYS),
       DosError::path_not_found},
      {"a new file that exists", create_error(dir + "\\there", CREATE_NEW), DosError::file_exists},
      {"a directory that is not empty removed", rmdir_error, DosError::access_denied},
      {"a range that another handle holds locked", lock_error, DosError::lock_violation},
  };
  for (const Situation& s : situations) {
    expect(s.windows_error != 0, std::string(s.name) + ": the call did not fail");
    expect(ploven::dos_error_from_windows(s.windows_error) == s.want,
           std::string(s.name) + ": Windows error " + std::to_string(s.windows_error));
  }
  CloseHandle(other);
  CloseHandle(held);
  DeleteFileA((dir + "\\there").c_str());
  DeleteFileA((dir + "\\full\\x").c_str());
  RemoveDirectoryA((dir + "\\full").c_str());
}

// Codes without a closer meaning are the catch-all access error; those up to 33 keep their DOS
// numbers.
void the_rest() {
  for (const unsigned long code : {0ul, 1235ul, 100000ul}) {
    expect(ploven::dos_error_from_windows(code) == DosError::access_denied,
           "Windows error " + std::to_string(code) + " is access denied");
  }
  expect(ploven::dos_error_from_windows(21) == DosError::drive_not_ready, "21 keeps its number");
  expect(ploven::dos_error_from_windows(33) == DosError::lock_violation, "33 keeps its number");
}

// The local time of the moment now reads as the local clock does, hundredths aside.
void clock_readings() {
  for (int attempt = 0; attempt < 5; ++attempt) {
    const std::time_t before = std::time(nullptr);
    const ploven::host::LocalTime now = ploven::host::local_time();
    if (std::time(nullptr) != before) continue;  // a second boundary passed in between
    const ploven::host::LocalTime at = ploven::host::local_time_at(before);
    expect(at.year == now.year && at.month == now.month && at.day == now.day &&
               at.hour == now.hour && at.minute == now.minute && at.second == now.second &&
               at.hundredths == 0,
           "the local time at the moment now is the local clock's");
    return;
  }
  expect(false, "the clock never held still for one call");
}

void command_lines(int argc, char** argv, std::string_view typed_tail) {
  for (const ploven::testing::CommandLineCase& c : ploven::testing::kCommandLineCases) {
    expect(ploven::tail_after_program_name(c.command_line) == c.want,
           "the tail of " + std::string(c.command_line));
  }
  // This program's own command line, as wine made it of the words it was given.
  expect(ploven::host::command_tail_text(argc, argv) == typed_tail,
         "the tail of this run: \"" + ploven::host::command_tail_text(argc, argv) + "\"");
}

// A lock held through another handle: the wait for it ends at its deadline, and a waiter that is
// in its wait when the holder closes gets the lock.
void lock_waits(const std::string& dir) {
  using namespace std::chrono_literals;
  using ploven::host::File;
  const std::string name = dir + "\\locked";
  create_error(name, CREATE_ALWAYS);
  const auto open = [&](File& file) {
    return ploven::host::open_existing(name, ploven::host::Access::read_write,
                                       ploven::host::Share::deny_none, file);
  };
  File holder, waiter;
  expect(open(holder) == DosError::none && open(waiter) == DosError::none, "the locked file opens");
  expect(ploven::host::lock_file(holder, 0ms) == DosError::none, "the holder locks");
  const auto start = std::chrono::steady_clock::now();
  expect(ploven::host::lock_file(waiter, 200ms) == DosError::sharing_violation,
         "a lock held for the whole wait is not had");
  expect(std::chrono::steady_clock::now() - start >= 200ms, "the wait lasts until its deadline");
  struct Wait {
    File& file;
    DosError got = DosError::invalid_function;
  } wait{waiter};
  const HANDLE waiting = CreateThread(
      nullptr, 0,
      [](void* argument) -> DWORD {
        Wait& wait = *static_cast<Wait*>(argument);
        wait.got = ploven::host::lock_file(wait.file, 30s);
        return 0;
      },
      &wait, 0, nullptr);
  // The waiter is in its wait by then, as a rule; one that had not begun gets the lock all the
  // same.
  Sleep(200);
  ploven::host::close_file(holder);
  WaitForSingleObject(waiting, INFINITE);
  CloseHandle(waiting);
  expect(wait.got == DosError::none, "the waiter gets the lock that the holder lets go");
}
// A file of two names is never written: read it may be. A plain file of one name is written and
// made as before.
void writes_refused_through_links(const std::string& dir) {
  using ploven::host::Access;
  using ploven::host::Share;
  const std::string plain = dir + "\\plain.dat";
  const std::string second = dir + "\\second.dat";
  create_error(plain, CREATE_ALWAYS);
  ploven::host::File file;
  expect(ploven::host::open_existing(plain, Access::read_write, Share::compatibility, file) ==
             DosError::none,
         "a plain file of one name opens to be written");
  file = {};
  expect(CreateHardLinkA(second.c_str(), plain.c_str(), nullptr) != 0, "the hard link is made");
  expect(ploven::host::open_existing(second, Access::read_write, Share::compatibility, file) ==
             DosError::access_denied,
         "a file of two names is not opened to be written");
  expect(ploven::host::create_file(second, file) == DosError::access_denied,
         "a file of two names is not opened by the create of a missing file");
  expect(ploven::host::open_existing(second, Access::read, Share::compatibility, file) ==
             DosError::none,
         "a file of two names opens to be read");
  file = {};
  DeleteFileA(second.c_str());
  expect(ploven::host::create_file(plain, file) == DosError::none,
         "the create of a missing file opens a plain file of one name that is there");
  file = {};
  DeleteFileA(plain.c_str());
  expect(ploven::host::create_file(plain, file) == DosError::none, "a missing file is made");
  file = {};
  DeleteFileA(plain.c_str());
}

}  // namespace

// Run in a scratch directory with the words S and 1, whose tail is " S 1".
int main(int argc, char** argv) {
  char here[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, here);
  failed_calls(here);
  the_rest();
  clock_readings();
  lock_waits(here);
  writes_refused_through_links(here);
  command_lines(argc, argv, " S 1");
  std::printf("%s\n", failures == 0 ? "all checks passed" : "some checks failed");
  return failures == 0 ? 0 : 1;
}
