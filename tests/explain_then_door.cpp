// Stands in for the door in the door's scenarios: runs `ploven explain --json` where the door is
// run, checks that it changed no byte and no directory entry, runs the real door with the same
// arguments, environment and limits, and checks that explain predicted the door's exit code and
// every file it made, changed or removed, with their bytes. A wrong prediction goes to standard
// error, which every scenario expects empty; the exit code is the door's.
//
// Usage, as the scenarios start the door: explain_then_door [door arguments...]
// With PLOVEN_DOOR_USER set to a user's name (the program then runs as root), explain is told
// that user with --user, and the door runs as that user, its groups cleared, through setpriv.
#include <fcntl.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "sysop/visible.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Every entry under a directory: its kind, and a file's bytes or a link's target.
using Snapshot = std::map<std::string, std::string>;

Snapshot snapshot(const fs::path& root) {
  Snapshot entries;
  std::error_code error;
  // What the running user cannot look into is left out, for explain and the door alike.
  for (auto it = fs::recursive_directory_iterator(
           root, fs::directory_options::skip_permission_denied, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const fs::path& path = it->path();
    const std::string key = path.lexically_normal().string();
    std::error_code unknown;
    const fs::file_status status = it->symlink_status(unknown);
    if (unknown) {
      entries[key] = "unknown";
    } else if (fs::is_symlink(status)) {
      entries[key] = "link " + fs::read_symlink(path, unknown).string();
    } else if (fs::is_regular_file(status)) {
      std::ifstream in(path, std::ios::binary);
      entries[key] =
          in ? "file " + std::string(std::istreambuf_iterator<char>(in), {}) : "unreadable";
    } else if (fs::is_directory(status)) {
      entries[key] = "directory";
    } else {
      entries[key] = "other";
    }
  }
  return entries;
}

// The plain files, by path, with their bytes.
std::map<std::string, std::string> files_of(const Snapshot& entries) {
  std::map<std::string, std::string> files;
  for (const auto& [path, entry] : entries) {
    if (entry.starts_with("file ")) files[path] = entry.substr(5);
  }
  return files;
}

// The clock of a call-log line (HH:MM:SS MM-DD-YYYY or MM-DD-YY): explain and the door read it
// a moment apart.
std::string without_clocks(const std::string& bytes) {
  // The shape at `at`: '9' a digit, any other byte itself; the length of the clock, or 0.
  const auto clock_at = [&](std::size_t at) -> std::size_t {
    const auto fits = [&](std::string_view shape) {
      if (at + shape.size() > bytes.size()) return false;
      for (std::size_t i = 0; i < shape.size(); ++i) {
        const char c = bytes[at + i];
        if (shape[i] == '9' ? (c < '0' || c > '9') : c != shape[i]) return false;
      }
      return true;
    };
    if (fits("99:99:99 99-99-9999")) return 19;
    return fits("99:99:99 99-99-99") ? 17 : 0;
  };
  std::string masked;
  for (std::size_t at = 0; at < bytes.size();) {
    if (const std::size_t length = clock_at(at); length > 0) {
      masked += "{clock}";
      at += length;
    } else {
      masked += bytes[at++];
    }
  }
  return masked;
}

// Runs the program with the arguments in the current directory; its exit code, or -1.
int run(const std::vector<std::string>& words, std::string* out = nullptr) {
  std::vector<char*> argv;
  std::vector<std::string> copy = words;
  for (std::string& word : copy) argv.push_back(word.data());
  argv.push_back(nullptr);
  int pipe_ends[2] = {-1, -1};
  if (out != nullptr && ::pipe(pipe_ends) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (out != nullptr) {
      ::dup2(pipe_ends[1], 1);
      ::close(pipe_ends[0]);
      ::close(pipe_ends[1]);
    }
    ::execve(argv[0], argv.data(), environ);
    ::_exit(127);
  }
  if (out != nullptr) {
    ::close(pipe_ends[1]);
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
      out->append(buffer, static_cast<std::size_t>(got));
    ::close(pipe_ends[0]);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

struct Predicted {
  std::string kind;
  std::optional<std::string> new_bytes;
};

std::optional<std::string> bytes_of(const nlohmann::json& value) {
  if (value.is_null()) return std::nullopt;
  std::string bytes;
  ploven::sysop::bytes_of_code_points(value.get<std::string>(), bytes);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path here = fs::current_path();
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }

  const Snapshot before = snapshot(here);
  std::string out;
  std::vector<std::string> explain = {PLOVEN_PATH, "explain", "--json"};
  if (!tail.empty()) explain.push_back("--tail=" + tail);
  std::vector<std::string> door;
  if (const char* user = std::getenv("PLOVEN_DOOR_USER")) {
    const passwd* entry = ::getpwnam(user);
    if (entry == nullptr) {
      std::cerr << "no user " << user << "\n";
      return 125;
    }
    explain.push_back(std::string("--user=") + user);
    door = {"/usr/bin/setpriv", "--reuid=" + std::to_string(entry->pw_uid),
            "--regid=" + std::to_string(entry->pw_gid), "--clear-groups", "--"};
  }
  const int explain_code = run(explain, &out);
  std::ostringstream faults;
  if (explain_code != 0) faults << "ploven explain ended with " << explain_code << "\n";
  if (snapshot(here) != before) faults << "ploven explain changed the board\n";

  door.emplace_back(PLOVCHK_PATH);
  for (int i = 1; i < argc; ++i) door.emplace_back(argv[i]);
  const int door_code = run(door);
  const std::map<std::string, std::string> old_files = files_of(before);
  const std::map<std::string, std::string> new_files = files_of(snapshot(here));

  std::map<std::string, Predicted> predicted;
  const nlohmann::json report = nlohmann::json::parse(out, nullptr, false);
  if (report.is_discarded() || !report.contains("exit_code") || !report.contains("changes")) {
    faults << "no JSON report from ploven explain: " << out << "\n";
  } else {
    if (report["exit_code"] != door_code)
      faults << "explain predicted exit code " << report["exit_code"] << ", the door gave "
             << door_code << "\n";
    for (const nlohmann::json& change : report["changes"]) {
      const std::optional<std::string> file = bytes_of(change["file"]);
      const fs::path path =
          fs::path(file.value_or("")).is_absolute() ? fs::path(*file) : here / file.value_or("");
      const std::string key = path.lexically_normal().string();
      // The report carries the edit, not the file: the bytes from `at` on, `removed` of them,
      // give way to `inserted`.
      std::optional<std::string> new_bytes;
      if (change["kind"] != "removed") {
        const auto old = old_files.find(key);
        std::string bytes = old == old_files.end() ? "" : old->second;
        const std::size_t at = change["at"], removed = change["removed"];
        if (at + removed > bytes.size()) {
          faults << key << ": explain's edit reaches past the file's end\n";
        } else {
          bytes.replace(at, removed, bytes_of(change["inserted"]).value_or(""));
        }
        new_bytes = bytes;
      }
      predicted[key] = {change["kind"], new_bytes};
    }
  }

  std::map<std::string, Predicted> actual;
  for (const auto& [path, bytes] : new_files) {
    const auto old = old_files.find(path);
    if (old == old_files.end()) {
      actual[path] = {"made", bytes};
    } else if (old->second != bytes) {
      actual[path] = {"changed", bytes};
    }
  }
  for (const auto& [path, bytes] : old_files) {
    if (!new_files.contains(path)) actual[path] = {"removed", std::nullopt};
  }
  for (const auto& [path, change] : actual) {
    const auto guess = predicted.find(path);
    if (guess == predicted.end()) {
      faults << "explain did not predict that the door " << change.kind << " " << path << "\n";
    } else if (guess->second.kind != change.kind) {
      faults << path << ": explain predicted " << guess->second.kind << ", the door " << change.kind
             << "\n";
    } else if (guess->second.new_bytes.has_value() != change.new_bytes.has_value() ||
               (change.new_bytes &&
                without_clocks(*guess->second.new_bytes) != without_clocks(*change.new_bytes))) {
      faults << path << ": explain predicted other bytes than the door wrote\n";
    }
  }
  for (const auto& [path, change] : predicted) {
    if (!actual.contains(path))
      faults << "explain predicted that the door " << change.kind << " " << path
             << ", which it did not\n";
  }
  std::cerr << faults.str();
  return door_code;
}
