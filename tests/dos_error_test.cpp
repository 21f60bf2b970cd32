// DOS error codes: their run-time error numbers, and the DOS code of what a failed host call met.
#include "support/values/dos_error.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "test_support.h"

namespace ploven {
namespace {

// Checks two mappings by table: DOS code to run-time error number, and host errno to DOS code. The
// errno side is mostly fed by real system calls: each situation sets its scene in a fresh
// directory, makes a call fail and hands back the errno, which goes through dos_error_from_errno
// and is compared with the wanted code. Situations that need lowered process limits run in a
// forked child, and only the errno comes back through a pipe.
struct NumberCase {
  int code;
  std::int16_t want;
};

// Every DOS code as the run-time error stop numbers it.
constexpr NumberCase kNumberCases[] = {
    {0, 51},  {1, 75},  {2, 53},   {3, 76},  {4, 67},  {5, 75},  {6, 51},   {7, 241},
    {8, 7},   {9, 241}, {10, 241}, {11, 51}, {12, 51}, {13, 51}, {14, 68},  {15, 68},
    {16, 75}, {17, 74}, {18, 53},  {19, 70}, {20, 68}, {21, 71}, {22, 51},  {23, 72},
    {24, 51}, {25, 72}, {26, 72},  {27, 72}, {28, 27}, {29, 72}, {30, 72},  {31, 57},
    {32, 70}, {33, 70}, {34, 75},  {35, 75}, {39, 75}, {80, 75}, {255, 75}, {65535, 75},
};

TEST(RuntimeErrorNumber, EveryDosCode) {
  for (const NumberCase& c : kNumberCases) {
    EXPECT_EQ(runtime_error_number(static_cast<DosError>(c.code)), c.want) << "DOS code " << c.code;
  }
}

// The host errors that real calls give, each in the situation it stands for, and the DOS code
// that says the same.
struct Situation {
  const char* name;
  std::function<int(const std::filesystem::path& dir)> errno_of;  // makes it, returns errno
  DosError want;
};

// The errno that a failed `result` left, or 0 for a call that did not fail.
int failed(long result) { return result < 0 ? errno : 0; }

int open_errno(const std::filesystem::path& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
  // Taken before close, which may set errno itself.
  const int error = failed(fd);
  if (fd >= 0) ::close(fd);
  return error;
}

// The errno of `body` run in a forked child, which may change its own limits.
int errno_in_child(const std::function<int()>& body) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return -1;
  const pid_t pid = ::fork();
  // The child leaves by _exit, so it neither runs the test program's exit handlers nor flushes
  // output buffers copied from the parent, which would print their text twice.
  if (pid == 0) {
    const int error = body();
    (void)!::write(pipe_fds[1], &error, sizeof error);
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  int error = -1;
  // A child that dies before it writes leaves the pipe at end of file, since the parent has closed
  // its own write end, and the short read gives -1. That maps to access_denied, which neither
  // child case wants, so the case fails.
  if (::read(pipe_fds[0], &error, sizeof error) != sizeof error) error = -1;
  ::close(pipe_fds[0]);
  ::waitpid(pid, nullptr, 0);
  return error;
}

TEST(DosErrorFromErrno, SaysWhatTheFailedCallMet) {
  const Situation situations[] = {
      {"a missing file", [](const auto& dir) { return open_errno(dir / "none", O_RDONLY); },
       DosError::file_not_found},
      {"a file on the way",
       [](const auto& dir) {
         testing::write_file(dir / "file", "x");
         return open_errno(dir / "file" / "x", O_RDONLY);
       },
       DosError::path_not_found},
      {"a name too long",
       [](const auto& dir) { return open_errno(dir / std::string(300, 'N'), O_RDONLY); },
       DosError::path_not_found},
      {"a loop of links",
       [](const auto& dir) {
         std::filesystem::create_symlink("loop", dir / "loop");
         return open_errno(dir / "loop", O_RDONLY);
       },
       DosError::path_not_found},
      {"a directory opened to write", [](const auto& dir) { return open_errno(dir, O_WRONLY); },
       DosError::access_denied},
      {"a directory that is not empty removed",
       [](const auto& dir) {
         testing::write_file(dir / "full" / "x", "x");
         return failed(::rmdir((dir / "full").c_str()));
       },
       DosError::access_denied},
      {"a new file that exists",
       [](const auto& dir) {
         testing::write_file(dir / "there", "x");
         return open_errno(dir / "there", O_WRONLY | O_CREAT | O_EXCL);
       },
       DosError::file_exists},
      {"a handle that is not open", [](const auto&) { return failed(::write(-1, "x", 1)); },
       DosError::invalid_handle},
      {"a lock that another open holds",
       [](const auto& dir) {
         testing::write_file(dir / "locked", "x");
         // F_OFD_SETLK locks belong to the open file description, not to the process, so two opens
         // within this one process conflict. With F_SETLK the second lock would be granted.
         const int holder = ::open((dir / "locked").c_str(), O_RDWR | O_CLOEXEC);
         const int other = ::open((dir / "locked").c_str(), O_RDWR | O_CLOEXEC);
         // Zeroed, so l_start and l_len are 0, which from SEEK_SET means the whole file whatever
         // its length; l_pid must be 0 for these locks too.
         struct flock whole {};
         whole.l_type = F_WRLCK;
         whole.l_whence = SEEK_SET;
         ::fcntl(holder, F_OFD_SETLK, &whole);
         const int error = failed(::fcntl(other, F_OFD_SETLK, &whole));
         ::close(holder);
         ::close(other);
         return error;
       },
       DosError::lock_violation},
      {"a full disk",
       [](const auto&) {
         const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
         const int error = failed(::write(fd, "x", 1));
         ::close(fd);
         return error;
       },
       DosError::handle_disk_full},
      {"a file beyond the size limit",
       [](const auto& dir) {
         // In this process the lowered limit and the ignored signal would stay in force for the
         // tests that follow.
         return errno_in_child([&] {
           const rlimit limit{4, 4};
           ::signal(SIGXFSZ, SIG_IGN);
           ::setrlimit(RLIMIT_FSIZE, &limit);
           const int fd = ::open((dir / "big").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
           // Four bytes fill the file exactly to the limit, so only the fifth fails, with EFBIG,
           // as SIGXFSZ is ignored and does not kill the child. If this first write falls short,
           // the 0 trips the ASSERT_NE below.
           if (::write(fd, "full", 4) != 4) return 0;
           return failed(::write(fd, "x", 1));
         });
       },
       DosError::handle_disk_full},
      {"every handle taken",
       [](const auto& dir) {
         return errno_in_child([&] {
           // New descriptors must be numbered below 3, and the standard streams normally hold 0 to
           // 2, so the open gets EMFILE. The pipe's write end was opened earlier and still works
           // above the limit.
           const rlimit limit{3, 3};
           ::setrlimit(RLIMIT_NOFILE, &limit);
           return open_errno(dir, O_RDONLY);
         });
       },
       DosError::too_many_open_files},
      {"a FIFO with no reader",
       [](const auto& dir) {
         ::mkfifo((dir / "fifo").c_str(), 0600);
         // Without O_NONBLOCK this open would wait for a reader and hang; with it, the call fails
         // at once with ENXIO.
         return open_errno(dir / "fifo", O_WRONLY | O_NONBLOCK);
       },
       DosError::invalid_drive},
      {"a seek from nowhere",
       [](const auto& dir) {
         testing::write_file(dir / "seek", "x");
         const int fd = ::open((dir / "seek").c_str(), O_RDONLY | O_CLOEXEC);
         const int error = failed(::lseek(fd, 0, 12345));
         ::close(fd);
         return error;
       },
       DosError::invalid_function},
  };
  for (const Situation& s : situations) {
    testing::TempDir dir;
    const int error = s.errno_of(dir.path());
    // An errno of 0 also maps to access_denied, so without this check a call that wrongly
    // succeeded would pass in the cases that want that code.
    ASSERT_NE(error, 0) << s.name << ": the call did not fail";
    EXPECT_EQ(dos_error_from_errno(error), s.want) << s.name << ": errno " << error;
  }
}

// The host errors without a closer meaning, and values that are no errno at all, are the
// catch-all access error.
TEST(DosErrorFromErrno, TheRestIsAccessDenied) {
  for (const int host_errno : {0, ESPIPE, EPIPE, EINTR, -1, 100000}) {
    EXPECT_EQ(dos_error_from_errno(host_errno), DosError::access_denied) << "errno " << host_errno;
  }
}

}  // namespace
}  // namespace ploven
