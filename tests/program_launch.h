// Starting the built programs from the tests: one launcher with a watchdog, its limits as fields.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "test_support.h"

namespace ploven::testing {

// A program that has not ended after this long hangs; the watchdog ends it with SIGALRM.
inline constexpr unsigned kWatchdogSeconds = 30;

// `built` unless the environment variable `variable` names another build of the program (the
// Windows one, say), so that the scenarios run against it without a rebuild.
inline std::string program_under_test(const char* variable, const std::string& built) {
  const char* other = std::getenv(variable);
  return other != nullptr && *other != '\0' ? std::string(other) : built;
}

inline std::string door_program() { return program_under_test("PLOVEN_PLOVCHK", PLOVCHK_PATH); }
inline std::string rebuild_program() { return program_under_test("PLOVEN_VORNAQ", VORNAQ_PATH); }

// Where PATH finds `word`; a word with a "/" in it is a path already.
inline std::string executable_path(const std::string& word) {
  const char* path = std::getenv("PATH");
  if (word.find('/') != std::string::npos || path == nullptr) return word;
  for (std::string_view rest = path; !rest.empty();) {
    const std::size_t colon = rest.find(':');
    const std::string directory(rest.substr(0, colon));
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    const std::string candidate = (directory.empty() ? "." : directory) + "/" + word;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return word;
}

// The words to execute for `program` with `arguments`: the words of PLOVEN_RUN_UNDER, split at
// blanks, go in front ("wine", "valgrind -q", "env WINEDEBUG=-all wine"), the first of them
// found on PATH; with `run_under` false, none.
inline std::vector<std::string> command_words(const std::string& program,
                                              const std::vector<std::string>& arguments,
                                              bool run_under = true) {
  std::vector<std::string> words;
  if (const char* command = run_under ? std::getenv("PLOVEN_RUN_UNDER") : nullptr;
      command != nullptr) {
    const std::string_view run_under_words = command;
    for (std::string_view rest = run_under_words; !rest.empty();) {
      const std::size_t blank = rest.find(' ');
      if (blank != 0) words.emplace_back(rest.substr(0, blank));
      rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
    }
  }
  words.push_back(program);
  words[0] = executable_path(words[0]);
  words.insert(words.end(), arguments.begin(), arguments.end());
  return words;
}

// One start of a program, and how it ended. The program runs in `directory` with exactly
// `environment` (entries "NAME=value"), no standard input, and its output streams in files.
struct Launch {
  std::string program{};
  std::filesystem::path directory{};
  std::vector<std::string> environment{};
  std::vector<std::string> arguments{};
  std::string out_path{}, err_path{};  // where its standard output and error go
  // How large a file it may write; a write past it fails with EFBIG, as on a full disk.
  rlim_t file_size_limit = RLIM_INFINITY;
  unsigned watchdog_seconds = kWatchdogSeconds;
  int exit_code = -1;  // -1 when it did not exit normally
  int signal = 0;      // the signal that ended it (SIGALRM: the watchdog)
  // False for a program that PLOVEN_RUN_UNDER's command must not run (a tracer, which puts the
  // command in front of the program it traces itself).
  bool run_under = true;
  // Traced by the test process itself (see call_stepper.h); a child that may not be traced ends
  // with kUntraceable instead of running the program.
  bool traced_by_test = false;
};

inline constexpr int kUntraceable = 126;

// The door in `directory` as the node `environment` gives it.
inline Launch door_launch(const std::filesystem::path& directory,
                          std::vector<std::string> environment = {"TASK=1"}) {
  return {door_program(), directory, std::move(environment)};
}

// Forks a child that waits until the write end of the pipe `gate` (when given) is closed, then
// runs the launch under the watchdog. Everything the child needs is made before the fork.
inline pid_t start(Launch& launch, const int* gate = nullptr) {
  std::vector<std::string> words =
      command_words(launch.program, launch.arguments, launch.run_under);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : launch.environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const rlimit file_size{launch.file_size_limit, launch.file_size_limit};
  const int out = ::open(launch.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int err = ::open(launch.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (gate != nullptr) {
      ::close(gate[1]);
      char byte;
      while (::read(gate[0], &byte, 1) > 0) {
      }
    }
    if (::chdir(launch.directory.c_str()) != 0) ::_exit(127);
    if (launch.file_size_limit != RLIM_INFINITY) {
      ::signal(SIGXFSZ, SIG_IGN);  // so the write fails instead of the signal ending the program
      ::setrlimit(RLIMIT_FSIZE, &file_size);
    }
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (launch.traced_by_test && ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
      ::_exit(kUntraceable);
    ::alarm(launch.watchdog_seconds);  // survives the exec
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out);
  ::close(err);
  ::close(in);
  return pid;
}

// Waits for the launch to end (or, with `wait` false, only looks); whether it has ended.
inline bool finish(Launch& launch, pid_t pid, bool wait = true) {
  int status = 0;
  if (pid <= 0) return true;
  const pid_t ended = ::waitpid(pid, &status, wait ? 0 : WNOHANG);
  if (ended == 0) return false;
  if (ended != pid) return true;
  if (WIFEXITED(status)) launch.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) launch.signal = WTERMSIG(status);
  return true;
}

// Starts every launch, then lets them all go at once; their process ids, in order.
inline std::vector<pid_t> start_together(std::vector<Launch>& launches) {
  int gate[2];
  if (::pipe2(gate, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no pipe for the start";
    return std::vector<pid_t>(launches.size(), 0);
  }
  std::vector<pid_t> children;
  for (Launch& launch : launches) children.push_back(start(launch, gate));
  ::close(gate[0]);
  ::close(gate[1]);
  return children;
}

// Starts every launch, lets them all go at once, and waits for them.
inline void run_together(std::vector<Launch>& launches) {
  const std::vector<pid_t> children = start_together(launches);
  for (std::size_t i = 0; i < launches.size(); ++i) finish(launches[i], children[i]);
}

struct RunResult {
  int exit_code = -1;
  int signal = 0;
  std::string out, err;
};

// Runs the launch and waits for it; its output streams go to a scratch directory.
inline RunResult run_watched(Launch launch) {
  TempDir scratch;
  launch.out_path = scratch / "out";
  launch.err_path = scratch / "err";
  finish(launch, start(launch));
  return {launch.exit_code, launch.signal, read_file(launch.out_path), read_file(launch.err_path)};
}

// Runs `program` in `directory` with exactly `environment` and waits for it.
inline RunResult run_watched(const std::string& program, const std::filesystem::path& directory,
                             const std::vector<std::string>& environment,
                             const std::vector<std::string>& arguments = {}) {
  return run_watched(Launch{program, directory, environment, arguments});
}

// A shell script with `words`, in `directory`, as a board or a sysop runs it: never under
// PLOVEN_RUN_UNDER's command, which would watch the shell and not our programs (those the script
// starts run as themselves). Under valgrind the shell's subshells end with its exit code for the
// shell's own leaks, and say so on standard error, which the checks would take for the script's.
inline Launch script_launch(const std::filesystem::path& directory,
                            std::vector<std::string> environment, std::vector<std::string> words) {
  return Launch{.program = "/bin/sh",
                .directory = directory,
                .environment = std::move(environment),
                .arguments = std::move(words),
                .run_under = false};
}

inline RunResult run_door(const std::filesystem::path& directory,
                          const std::vector<std::string>& environment = {"TASK=1"}) {
  return run_watched(door_launch(directory, environment));
}

}  // namespace ploven::testing
