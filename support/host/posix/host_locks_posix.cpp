// Whole-file locks over POSIX (Linux): open-file-description locks, tried once or waited for
// in the kernel's own queue of waiters, the wait cut off by a timer of the waiting thread's own.
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "support/host/host.h"
#include "support/host/host_native.h"

namespace ploven::host::native {
namespace {

using std::chrono::steady_clock;

int descriptor(const File& file) { return static_cast<int>(file.native()); }

short lock_type(LockKind kind) { return kind == LockKind::shared ? F_RDLCK : F_WRLCK; }

struct flock lock_of(short type, LockRange range) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = range == LockRange::data ? 0 : static_cast<off_t>(turnstile_offset);
  lock.l_len = range == LockRange::data ? static_cast<off_t>(turnstile_offset) : 1;
  return lock;
}

// The wait's end comes as this signal, whose handler does nothing: the wait is left with EINTR
// (the handler is installed without SA_RESTART). SIGALRM stays the process's own.
int wait_over_signal() { return SIGRTMIN; }

extern "C" void on_wait_over(int) {}

// A timer that sends the wait-over signal to this thread at the deadline and every millisecond
// after, so that a signal that came just before the wait began is followed by one that ends it.
// While it lives the signal is caught and let through to this thread; its end puts back what
// was there before, and the timer's end takes a signal still pending away with it.
class WaitTimer {
 public:
  explicit WaitTimer(steady_clock::time_point deadline) {
    struct sigaction quiet {};
    quiet.sa_handler = on_wait_over;
    sigemptyset(&quiet.sa_mask);
    if (sigaction(wait_over_signal(), &quiet, &handler_before_) != 0) return;
    handler_set_ = true;
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, wait_over_signal());
    sigprocmask(SIG_UNBLOCK, &only, &mask_before_);
    struct sigevent event {};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = wait_over_signal();
    event._sigev_un._tid = static_cast<pid_t>(syscall(SYS_gettid));
    if (timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0) return;
    timer_made_ = true;
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::max(deadline - steady_clock::now(), steady_clock::duration(1)));
    struct itimerspec times {};
    times.it_value.tv_sec = static_cast<time_t>(left.count() / 1000000000);
    times.it_value.tv_nsec = static_cast<long>(left.count() % 1000000000);
    times.it_interval.tv_nsec = 1000000;
    armed_ = timer_settime(timer_, 0, &times, nullptr) == 0;
  }
  WaitTimer(const WaitTimer&) = delete;
  WaitTimer& operator=(const WaitTimer&) = delete;
  ~WaitTimer() {
    if (timer_made_) timer_delete(timer_);
    if (!handler_set_) return;
    sigprocmask(SIG_SETMASK, &mask_before_, nullptr);
    sigaction(wait_over_signal(), &handler_before_, nullptr);
  }

  bool armed() const { return armed_; }

 private:
  struct sigaction handler_before_ {};
  sigset_t mask_before_{};
  timer_t timer_{};
  bool handler_set_ = false, timer_made_ = false, armed_ = false;
};

}  // namespace

// An open-file-description lock belongs to this open of the file, not to the process: it
// conflicts with every other open, in this process too, and survives the close of another
// descriptor of the same file (a process-owned POSIX lock would be dropped by that close).
DosError try_lock(File& file, LockKind kind, LockRange range) {
  struct flock lock = lock_of(lock_type(kind), range);
  for (;;) {
    if (fcntl(descriptor(file), F_OFD_SETLK, &lock) == 0) return DosError::none;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) return DosError::sharing_violation;
    return dos_error_from_errno(errno);
  }
}

// The kernel wakes the waiters as the lock is let go, a waiter that asked first ahead of those
// that queued behind it. At the deadline one last try decides: a lock let go in the very end is
// still had.
DosError wait_for_lock(File& file, LockKind kind, LockRange range,
                       steady_clock::time_point deadline) {
#ifdef PLOVEN_POLLED_LOCK_WAIT
  // The build for valgrind's memcheck, which runs F_OFD_SETLKW as a call that does not block,
  // so that no signal ends it.
  return try_lock_until(file, kind, range, deadline);
#else
  const WaitTimer timer(deadline);
  if (!timer.armed()) return dos_error_from_errno(errno);
  struct flock lock = lock_of(lock_type(kind), range);
  for (;;) {
    if (fcntl(descriptor(file), F_OFD_SETLKW, &lock) == 0) return DosError::none;
    if (errno != EINTR) return dos_error_from_errno(errno);
    if (steady_clock::now() >= deadline) return try_lock(file, kind, range);
  }
#endif
}

DosError unlock(File& file, LockRange range) {
  struct flock lock = lock_of(F_UNLCK, range);
  return fcntl(descriptor(file), F_OFD_SETLK, &lock) == 0 ? DosError::none
                                                          : dos_error_from_errno(errno);
}

}  // namespace ploven::host::native
