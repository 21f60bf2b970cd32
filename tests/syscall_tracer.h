// The system-call tracer that the kill tests stop a program with: whether it can trace here, and
// a traced run that is killed on entering one of its calls.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "board_support.h"

namespace ploven::testing {

// The tracer on PATH, or why the tests cannot use it.
struct Tracer {
  std::string path;
  std::string refusal;  // empty when it traces
};

inline const Tracer& syscall_tracer() {
  static const Tracer found = []() -> Tracer {
    if (std::getenv("PLOVEN_RUN_UNDER") != nullptr)
      return {"", "the programs run under PLOVEN_RUN_UNDER, whose calls the tracer would count"};
    const std::string path = executable_path("strace");
    if (::access(path.c_str(), X_OK) != 0)
      return {"", "strace is not installed (apt-get install strace)"};
    TempDir scratch;
    const RunResult probe = run_watched(
        path, scratch.path(), {},
        {"-qq", "-o", "/dev/null", "-e", "trace=?write", "--", executable_path("true")});
    if (probe.exit_code != 0)
      return {"", "strace cannot trace a program here (is ptrace refused?): " + probe.err};
    return {path, ""};
  }();
  return found;
}

// Whether CI runs the tests: there a check that cannot run fails instead of being skipped.
inline bool under_ci() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string_view(ci) == "true";
}

// Skips the test when the tracer cannot run here, or fails it under CI.
#define PLOVEN_NEED_TRACER()                                                  \
  do {                                                                        \
    const std::string& refusal = ::ploven::testing::syscall_tracer().refusal; \
    if (!refusal.empty()) {                                                   \
      if (::ploven::testing::under_ci()) FAIL() << refusal;                   \
      GTEST_SKIP() << refusal;                                                \
    }                                                                         \
  } while (false)

// Runs `program` with `arguments` in `directory` under the tracer, which writes each call `call`
// (and each open, with `with_opens`) to `trace` and, with `kill_at` above 0, kills the program on
// entering its call number `kill_at`.
inline RunResult run_traced(const std::string& program, const std::vector<std::string>& arguments,
                            const std::filesystem::path& directory, const std::string& call,
                            int kill_at, const std::string& trace = "/dev/null",
                            bool with_opens = false) {
  const std::string traced = with_opens ? "trace=?openat,?" + call : "trace=?" + call;
  std::vector<std::string> words = {"-f", "-qq", "-o", trace, "-e", traced};
  if (kill_at > 0) {
    words.push_back("-e");
    words.push_back("inject=?" + call + ":signal=KILL:when=" + std::to_string(kill_at));
  }
  words.push_back("--");
  words.push_back(executable_path(program));
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<std::string> environment;
  if (kSanitized) environment.push_back("ASAN_OPTIONS=detect_leaks=0");  // no leak check traced
  return run_watched(syscall_tracer().path, directory, environment, words);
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
