// Shared test helpers: a scratch directory, whole-file I/O, child processes and error capture.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/process_frame.h"
#include "support/runtime.h"

namespace ploven::testing {

// A fresh directory under the system's temp directory, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ploven-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The error number that `body` raised as a step under continue_on_error, or 0.
template <class Body>
std::int16_t error_of(Body&& body) {
  process_frame().error_number = 0;
  step(std::forward<Body>(body));
  return process_frame().error_number;
}

struct ChildResult {
  int exit_code = -1;   // -1 when the child did not exit normally
  std::string console;  // what it wrote on standard error
};

// Runs `body` in a forked child whose standard error is captured.
inline ChildResult run_in_child(const std::function<void()>& body) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipe_fds[1], 2);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    body();
    ::_exit(222);
  }
  ::close(pipe_fds[1]);
  ChildResult result;
  char buffer[4096];
  for (ssize_t got; (got = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
    result.console.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

// `built` unless the environment variable `variable` names another build of the program (the
// Windows one, say), so that the scenarios run against it without a rebuild.
inline std::string program_under_test(const char* variable, const std::string& built) {
  const char* other = std::getenv(variable);
  return other != nullptr && *other != '\0' ? std::string(other) : built;
}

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
// found on PATH.
inline std::vector<std::string> command_words(const std::string& program,
                                              const std::vector<std::string>& arguments) {
  std::vector<std::string> words;
  if (const char* run_under = std::getenv("PLOVEN_RUN_UNDER"); run_under != nullptr) {
    for (std::string_view rest = run_under; !rest.empty();) {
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

struct ProgramResult {
  int exit_code = -1;  // -1 when the program did not exit normally (killed, or not started)
  std::string out;     // standard output
  std::string err;     // standard error: the console
};

// Runs `program` with `arguments` in `directory`, with exactly the environment `environment`
// (entries "NAME=value"), no standard input, and both output streams captured; under the
// command of PLOVEN_RUN_UNDER when that is set.
inline ProgramResult run_program(const std::string& program,
                                 const std::vector<std::string>& arguments,
                                 const std::filesystem::path& directory,
                                 const std::vector<std::string>& environment = {}) {
  const auto scratch = std::filesystem::temp_directory_path() /
                       ("ploven-run-" + std::to_string(::getpid()) + "-" +
                        std::to_string(reinterpret_cast<std::uintptr_t>(&arguments)));
  const std::string out_path = scratch.string() + ".out";
  const std::string err_path = scratch.string() + ".err";
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(directory.c_str()) != 0) ::_exit(127);
    const int null_in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(null_in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    std::vector<std::string> words = command_words(program, arguments);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ProgramResult result;
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  result.out = read_file(out_path);
  result.err = read_file(err_path);
  std::filesystem::remove(out_path);
  std::filesystem::remove(err_path);
  return result;
}

// Every regular file under `root` with its bytes, by path relative to `root`.
inline std::map<std::string, std::string> tree_of(const std::filesystem::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      files[entry.path().lexically_relative(root).generic_string()] = read_file(entry.path());
    }
  }
  return files;
}

}  // namespace ploven::testing
