// strace, which the kill tests run the programs under: its fault injection kills a program on
// entering its Nth call of a kind, a point that no load on the machine moves.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "board_support.h"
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

// Why the tests cannot count the programs' calls here, or nothing when they can: the tracer must
// be there and trace, and see the programs' own calls, not those of a command that runs them.
inline std::string call_count_refusal() {
  if (std::getenv("PLOVEN_RUN_UNDER") != nullptr)
    return "the programs run under PLOVEN_RUN_UNDER, whose calls the tracer would count";
  return tracer().refusal;
}

// Runs `program` with `arguments` in `directory` under the tracer, which writes each call `call`
// (and each open, with `with_opens`) to `trace` and, with `kill_at` above 0, kills the program on
// entering its call number `kill_at`.
inline RunResult run_traced(const std::string& program, const std::vector<std::string>& arguments,
                            const std::filesystem::path& directory, const std::string& call,
                            int kill_at, const std::string& trace = "/dev/null",
                            bool with_opens = false, std::vector<std::string> environment = {}) {
  const std::string traced = with_opens ? "trace=?openat,?" + call : "trace=?" + call;
  std::vector<std::string> words = {"-f", "-qq", "-o", trace, "-e", traced};
  if (kill_at > 0) {
    words.push_back("-e");
    words.push_back("inject=?" + call + ":signal=KILL:when=" + std::to_string(kill_at));
  }
  words.push_back("--");
  words.push_back(executable_path(program));
  words.insert(words.end(), arguments.begin(), arguments.end());
  if (kSanitized) environment.push_back("ASAN_OPTIONS=detect_leaks=0");  // no leak check traced
  return run_watched(tracer().path, directory, environment, words);
}

// How often a traced run made the call `call` and opened a file, by the trace it wrote.
struct CallCount {
  int calls = 0;
  int opens = 0;
};

inline CallCount count_calls(const std::string& trace_text, const std::string& call) {
  CallCount count;
  std::size_t from = 0;
  while (from < trace_text.size()) {
    std::size_t end = trace_text.find('\n', from);
    if (end == std::string::npos) end = trace_text.size();
    const std::string_view line(trace_text.data() + from, end - from);
    from = end + 1;
    const std::size_t name = line.find_first_not_of("0123456789 ");
    const auto is = [&](const std::string& wanted) {
      return name != std::string_view::npos && line.substr(name).starts_with(wanted + "(");
    };
    if (is(call)) ++count.calls;
    if (is("openat")) ++count.opens;
  }
  return count;
}

}  // namespace ploven::testing
