// The rebuild held at known points of its run, between its batches or inside one, while the test
// makes other programs write: the overlap that a test of two writers at once needs, whatever the
// speed of either.
#pragma once

#include <sys/syscall.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

#include "call_stepper.h"
#include "lock_probes.h"
#include "program_launch.h"

namespace ploven::testing {

// vornaq, traced by the test and held at the end of each of its fcntl calls (its locks' calls
// among them), so that others write while it stands at a known point of its run. It appends each
// batch in one write between taking the register's lock and letting it go.
class HeldRebuild {
 public:
  // vornaq as `launch` starts it, rebuilding the register at `register_path` from the log at
  // `log_path`.
  HeldRebuild(Launch launch, std::filesystem::path register_path, std::filesystem::path log_path)
      : register_path_(std::move(register_path)),
        log_path_(std::move(log_path)),
        launch_(std::move(launch)),
        steps_(launch_, SYS_fcntl),
        size_(register_size()) {}

  // Why it cannot be held here; empty when it can.
  const std::string& refusal() const { return steps_.refusal(); }
  const Launch& launch() const { return launch_; }

  // On to the first point, after the register has grown since the last hold, at which it holds
  // no lock on the register or the log: between two of its batches. False when it ended first.
  bool hold_between_batches() {
    return run_to([&] {
      return register_size() > size_ && !locked_by_another(register_path_) &&
             !locked_by_another(log_path_);
    });
  }

  // On to the first point at which it holds the register's lock: a batch begun, none of its
  // lines written yet.
  bool hold_in_batch() {
    return run_to([&] { return locked_by_another(register_path_); });
  }

  // On to the first point after the register has grown since the last hold: the end of the call
  // that lets the batch's lock go, the first after its write, whoever takes the lock next.
  bool hold_after_batch() {
    return run_to([&] { return register_size() > size_; });
  }

  // Others have appended while it stood still: its own growth counts from here.
  void others_appended() { size_ = register_size(); }

  // Lets it run to its end.
  void finish() { steps_.finish(); }

 private:
  std::uintmax_t register_size() const { return std::filesystem::file_size(register_path_); }

  template <class Here>
  bool run_to(const Here& here) {
    while (steps_.next()) {
      if (here()) {
        size_ = register_size();
        return true;
      }
    }
    return false;
  }

  std::filesystem::path register_path_;
  std::filesystem::path log_path_;
  Launch launch_;
  CallStepper steps_;
  std::uintmax_t size_;
};

}  // namespace ploven::testing
