// A program traced by the test itself and held on leaving each of its system calls of one kind:
// while it stands there the test looks at its files and runs other programs, and it goes on only
// when the test lets it. No load on the machine moves these points.
#pragma once

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "board_support.h"
#include "program_launch.h"

namespace ploven::testing {

class CallStepper {
 public:
  // Every system call.
  static constexpr long any_call = -1;

  // Starts the launch traced; `call` is the number of the system call to hold it at (SYS_fcntl),
  // or any_call.
  CallStepper(Launch& launch, long call) : launch_(launch), call_(call) {
    if (launch_.run_under && std::getenv("PLOVEN_RUN_UNDER") != nullptr) {
      refusal_ =
          "the programs run under PLOVEN_RUN_UNDER, and the test holds only a program it runs "
          "itself";
      return;
    }
    launch_.traced_by_test = true;
    // The leak check at a sanitized program's end traces the program itself, which a traced
    // program refuses.
    if (kSanitized) launch_.environment.push_back("ASAN_OPTIONS=detect_leaks=0");
    pid_ = start(launch_);
    int status = 0;
    // A traced child stands still at its exec.
    if (::waitpid(pid_, &status, 0) != pid_) return;
    if (!WIFSTOPPED(status)) {
      ended(status);
      if (launch_.exit_code == kUntraceable) refusal_ = "this process may not trace its children";
      return;
    }
    running_ = true;
    if (::ptrace(PTRACE_SETOPTIONS, pid_, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0)
      refusal_ = "the trace takes no options here";
  }
  CallStepper(const CallStepper&) = delete;
  CallStepper& operator=(const CallStepper&) = delete;
  ~CallStepper() {
    if (!running_) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }

  // Why the program cannot be held here; empty when it can.
  const std::string& refusal() const { return refusal_; }

  // Lets the program run to the end of its next such call: true when it stands there, false once
  // it has ended (how, the launch says). Signals that come to it meanwhile are passed on.
  bool next() {
    int signal = 0;
    while (running_) {
      if (::ptrace(PTRACE_SYSCALL, pid_, nullptr, signal) != 0) break;
      signal = 0;
      int status = 0;
      if (::waitpid(pid_, &status, 0) != pid_) break;
      if (!WIFSTOPPED(status)) {
        ended(status);
        return false;
      }
      if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
        signal = WSTOPSIG(status);
        continue;
      }
      __ptrace_syscall_info info{};
      if (::ptrace(PTRACE_GET_SYSCALL_INFO, pid_, sizeof info, &info) <= 0) break;
      if (info.op == PTRACE_SYSCALL_INFO_ENTRY) entered_ = static_cast<long>(info.entry.nr);
      if (info.op == PTRACE_SYSCALL_INFO_EXIT && (call_ == any_call || entered_ == call_))
        return true;
    }
    if (running_) ADD_FAILURE() << "lost the trace of " << launch_.program;
    return false;
  }

  // Lets the program run to its end.
  void finish() {
    while (next()) {
    }
  }

 private:
  void ended(int status) {
    running_ = false;
    if (WIFEXITED(status)) launch_.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) launch_.signal = WTERMSIG(status);
  }

  Launch& launch_;
  long call_;
  pid_t pid_ = 0;
  long entered_ = -1;
  bool running_ = false;
  std::string refusal_;
};

}  // namespace ploven::testing
