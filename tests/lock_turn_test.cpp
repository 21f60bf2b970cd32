// The register's lock held back to back by several holders, each of which lets it go after a
// short spell and asks for it again at once, for as long as a door runs beside them: the door
// waits its turn and gets it within the 5 s it waits, though the lock is never free for long.
// A holder that never lets go keeps the door out: it verifies the caller but registers no one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "board_support.h"
#include "support/host/host.h"

namespace ploven {
namespace {

using namespace testing;
using namespace std::chrono_literals;

// What a holder tells the test, a byte each on a pipe of its own.
constexpr char kAsking = 'w';       // it has the register open and asks for the lock
constexpr char kHolding = 'h';      // it has had the lock for the first time
constexpr char kTookItAfter = 'a';  // it has had a spell begun after the door started
// What the test tells the holders; the end of the pipe tells them to stop.
constexpr char kDoorStarted = 'd';

// How long a holder waits for its next turn before it gives up: far longer than a few spells of
// the others, and a bound on the test's wait for a holder that never gets one.
constexpr auto kHolderWait = 20s;

// How a holder ended, by its exit code.
constexpr int kStopped = 0;
constexpr int kNoRegister = 2;  // the register would not open
constexpr int kNoTurn = 3;      // it waited for the lock for all of kHolderWait
constexpr int kNoTest = 4;      // its reports found no reader

std::string holder_end(int status) {
  if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
  switch (WEXITSTATUS(status)) {
    case kStopped:
      return "stopped";
    case kNoRegister:
      return "could not open the register";
    case kNoTurn:
      return "waited " + std::to_string(kHolderWait.count()) + " s for the lock in vain";
    case kNoTest:
      return "lost the test";
  }
  return "exit code " + std::to_string(WEXITSTATUS(status));
}

// Reads the test's orders; with `until_stop`, waits for the end of the pipe. Whether the test
// has told the holder to stop.
bool stop_ordered(int orders, bool& door_started, bool until_stop) {
  for (;;) {
    pollfd ready{orders, POLLIN, 0};
    const int got_ready = ::poll(&ready, 1, until_stop ? -1 : 0);
    if (got_ready < 0 && errno == EINTR) continue;
    if (got_ready < 0) return true;
    if (got_ready == 0) return false;
    char order = 0;
    if (::read(orders, &order, 1) != 1) return true;
    if (order == kDoorStarted) door_started = true;
  }
}

// A holder, in a forked child of the test: takes the register's lock as the programs take it,
// holds it for `spell`, lets it go and at once asks for it again, until told to stop; without a
// spell it holds the lock once until then.
[[noreturn]] void hold(const std::string& register_path,
                       std::optional<std::chrono::milliseconds> spell, int orders, int reports) {
  const auto tell = [&](char report) {
    if (::write(reports, &report, 1) != 1) ::_exit(kNoTest);
  };
  host::File file;
  if (host::open_existing(register_path, host::Access::read_write, host::Share::deny_none, file) !=
      DosError::none)
    ::_exit(kNoRegister);
  tell(kAsking);
  bool door_started = false, told_after = false;
  for (bool first = true;; first = false) {
    if (host::lock_file(file, kHolderWait) != DosError::none) ::_exit(kNoTurn);
    const bool after_door_started = door_started;
    if (first) tell(kHolding);
    if (spell.has_value()) std::this_thread::sleep_for(*spell);
    const bool stop = stop_ordered(orders, door_started, !spell.has_value());
    if (after_door_started && !told_after) {
      tell(kTookItAfter);
      told_after = true;
    }
    if (stop) ::_exit(kStopped);
    host::unlock_file(file);
  }
}

// The holders of the register's lock, each a forked child of the test with a pipe of orders
// from the test and one of reports to it.
class Holders {
 public:
  Holders(const std::filesystem::path& register_path, int count,
          std::optional<std::chrono::milliseconds> spell) {
    // A holder gone makes the write of an order fail instead of ending the test. The signal is
    // caught, not ignored: a program started meanwhile has its default again once it runs.
    struct sigaction caught {};
    caught.sa_handler = [](int) {};
    sigemptyset(&caught.sa_mask);
    ::sigaction(SIGPIPE, &caught, &sigpipe_before_);
    for (int k = 0; k < count; ++k) {
      int orders[2], reports[2];
      if (::pipe2(orders, O_CLOEXEC) != 0) break;
      if (::pipe2(reports, O_CLOEXEC) != 0) {
        ::close(orders[0]);
        ::close(orders[1]);
        break;
      }
      const pid_t pid = ::fork();
      if (pid == 0) {
        // Only the test may hold the other holders' pipes: their ends tell them to stop.
        for (const Holder& other : holders_) {
          ::close(other.orders);
          ::close(other.reports);
        }
        ::close(orders[1]);
        ::close(reports[0]);
        hold(register_path.string(), spell, orders[0], reports[1]);
      }
      ::close(orders[0]);
      ::close(reports[1]);
      if (pid < 0) {
        ::close(orders[1]);
        ::close(reports[0]);
        break;
      }
      holders_.push_back({pid, orders[1], reports[0], ""});
    }
    if (holders_.size() != static_cast<std::size_t>(count))
      ADD_FAILURE() << "started " << holders_.size() << " of " << count << " holders";
  }
  Holders(const Holders&) = delete;
  Holders& operator=(const Holders&) = delete;
  ~Holders() {
    for (Holder& holder : holders_) {
      if (holder.pid != 0) {
        ::kill(holder.pid, SIGKILL);
        ::waitpid(holder.pid, nullptr, 0);
      }
      ::close(holder.orders);
      ::close(holder.reports);
    }
    ::sigaction(SIGPIPE, &sigpipe_before_, nullptr);
  }

  std::size_t size() const { return holders_.size(); }

  // Whether every holder has said `report`; with `all` false, whether some holder has.
  bool have_said(char report, bool all) const {
    std::size_t saying = 0;
    for (const Holder& holder : holders_) saying += holder.said.find(report) != std::string::npos;
    return all ? saying == holders_.size() : saying > 0;
  }

  // Reads the holders' reports until `done` holds: empty; or what went wrong, when a holder
  // ended first.
  std::string await(const std::function<bool()>& done) {
    while (!done()) {
      std::vector<pollfd> ready;
      for (const Holder& holder : holders_) ready.push_back({holder.reports, POLLIN, 0});
      if (::poll(ready.data(), ready.size(), -1) < 0) {
        if (errno == EINTR) continue;
        return "no poll of the holders' reports";
      }
      for (std::size_t k = 0; k < holders_.size(); ++k) {
        if (ready[k].revents == 0) continue;
        char report = 0;
        if (::read(holders_[k].reports, &report, 1) == 1) {
          holders_[k].said += report;
          continue;
        }
        int status = 0;
        ::waitpid(holders_[k].pid, &status, 0);
        holders_[k].pid = 0;
        return "holder " + std::to_string(k) + " ended, having said \"" + holders_[k].said +
               "\": " + holder_end(status);
      }
    }
    return "";
  }

  void tell_door_started() {
    for (const Holder& holder : holders_) {
      if (::write(holder.orders, &kDoorStarted, 1) != 1)
        ADD_FAILURE() << "a holder took no order: " << std::strerror(errno);
    }
  }

  // Tells the holders to stop and waits for them; how each ended.
  std::vector<std::string> stop() {
    std::vector<std::string> ends;
    for (Holder& holder : holders_) ::close(holder.orders);
    for (Holder& holder : holders_) {
      int status = 0;
      if (holder.pid != 0) ::waitpid(holder.pid, &status, 0);
      ends.push_back(holder.pid != 0 ? holder_end(status) : "ended before it was told to stop");
      ::close(holder.reports);
    }
    holders_.clear();
    return ends;
  }

 private:
  struct Holder {
    pid_t pid;
    int orders;   // the test's end
    int reports;  // the test's end
    std::string said;
  };
  std::vector<Holder> holders_;
  struct sigaction sigpipe_before_ {};
};

// A board with the standard register and call log and a new caller on node 1.
const std::string kCaller = "5552223333";

void build_board(const std::filesystem::path& root) {
  write_file(root / kRegisterName, kRegister);
  write_file(root / kLogName, kLog);
  put_caller_on_node(root, 1, kCaller);
}

// The door on node 1, started beside the holders once they hold the lock, and waited for.
Launch run_door_beside(Holders& holders, const std::filesystem::path& root,
                       const std::filesystem::path& scratch) {
  Launch door{door_program(),
              root / node_directory(1),
              {"TASK=1"},
              {},
              (scratch / "door.out").string(),
              (scratch / "door.err").string()};
  const pid_t pid = start(door);
  holders.tell_door_started();
  finish(door, pid);
  return door;
}

// Three holders take turns with the lock, each letting it go after 30 ms and asking again at
// once; they begin before the door and stop only after it has ended, so the lock is wanted for
// the door's whole run. The door still gets it: the caller is registered and the call logged.
// Each holder takes the lock again after the door started, so all of them kept asking.
TEST(LockTurn, ADoorWaitingForTheRegisterGetsItFromHoldersThatAskAgainAtOnce) {
  TempDir root;
  TempDir scratch;
  build_board(root.path());
  Holders holders(root.path() / kRegisterName, 3, 30ms);
  ASSERT_EQ(holders.size(), 3u);
  // Every holder asks, and one has had the lock: from now on it is held back to back.
  ASSERT_EQ(holders.await([&] {
    return holders.have_said(kAsking, true) && holders.have_said(kHolding, false);
  }),
            "");

  const Launch door = run_door_beside(holders, root.path(), scratch.path());

  EXPECT_EQ(door.exit_code, 100) << "signal " << door.signal;
  EXPECT_EQ(read_file(door.err_path), "");
  EXPECT_EQ(read_file(root / kRegisterName), kRegister + kCaller + "\r\n")
      << "the door did not get the register's lock within its wait";
  const std::string log = kLog + node_log_line(1, kCaller);
  EXPECT_EQ(mask_clocks(read_file(root / kLogName), log), log);
  EXPECT_EQ(holders.await([&] { return holders.have_said(kTookItAfter, true); }), "")
      << "every holder takes the lock again after the door started";
  for (const std::string& end : holders.stop()) EXPECT_EQ(end, "stopped");
}

// One holder takes the lock and keeps it until the door has ended, past the door's 5 s wait:
// the door gives up on the register's line and goes on, so the caller is verified and the call
// logged, but the number is not registered.
TEST(LockTurn, ADoorGivesUpOnTheRegisterThatAHolderNeverLetsGo) {
  TempDir root;
  TempDir scratch;
  build_board(root.path());
  Holders holders(root.path() / kRegisterName, 1, std::nullopt);
  ASSERT_EQ(holders.size(), 1u);
  ASSERT_EQ(holders.await([&] { return holders.have_said(kHolding, true); }), "");

  const Launch door = run_door_beside(holders, root.path(), scratch.path());

  EXPECT_EQ(door.exit_code, 100) << "signal " << door.signal;
  EXPECT_EQ(read_file(door.err_path), "");
  EXPECT_EQ(read_file(root / kRegisterName), kRegister);
  const std::string log = kLog + node_log_line(1, kCaller);
  EXPECT_EQ(mask_clocks(read_file(root / kLogName), log), log);
  for (const std::string& end : holders.stop()) EXPECT_EQ(end, "stopped");
}

}  // namespace
}  // namespace ploven
