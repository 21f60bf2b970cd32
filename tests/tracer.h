// strace, which the kill tests run the programs under: its fault injection kills a program on
// entering its Nth call of a kind, a point that no load on the machine moves.
#pragma once

#include <unistd.h>

#include <string>

#include "program_launch.h"
#include "test_support.h"

namespace ploven::testing {

// The tracer on PATH, or why the tests cannot use it.
struct Tracer {
  std::string path;
  std::string refusal;  // empty when it traces
};

inline const Tracer& tracer() {
  static const Tracer found = []() -> Tracer {
    const std::string path = executable_path("strace");
    if (::access(path.c_str(), X_OK) != 0)
      return {"", "strace is not installed (apt-get install strace)"};
    TempDir scratch;
    Launch probe{path,
                 scratch.path(),
                 {},
                 {"-qq", "-o", "/dev/null", "-e", "trace=?write", "--", executable_path("true")}};
    probe.run_under = false;
    const RunResult run = run_watched(probe);
    if (run.exit_code != 0)
      return {"", "strace cannot trace a program here (is ptrace refused?): " + run.err};
    return {path, ""};
  }();
  return found;
}

}  // namespace ploven::testing
