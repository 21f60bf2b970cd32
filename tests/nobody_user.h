// The second user of the tests that show what root's programs do with what another user put in
// their way: the user nobody, who plants entries through setpriv; and the runs of vornaq and
// ploven that root makes over a board (a test that includes this defines PLOVEN_PATH).
#pragma once

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "board_support.h"
#include "program_launch.h"
#include "test_support.h"

namespace ploven::testing {

inline const std::string kSetpriv = "/usr/bin/setpriv";

struct BoardUser {
  uid_t uid = 0;
  gid_t gid = 0;
};

// Why the check cannot run here, or empty: it needs root, the user nobody, setpriv, and a way
// for nobody down to `top`.
inline std::string cannot_act_as_nobody(const std::filesystem::path& top, BoardUser& user) {
  if (::geteuid() != 0) return "only root can show what root does beside another user";
  if (::access(kSetpriv.c_str(), X_OK) != 0) return "no setpriv (Debian package util-linux)";
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) return "no user nobody";
  user = {nobody->pw_uid, nobody->pw_gid};
  for (std::filesystem::path up = top.parent_path(); !up.empty(); up = up.parent_path()) {
    struct stat status {};
    if (::stat(up.c_str(), &status) != 0 || (status.st_mode & S_IXOTH) == 0)
      return up.string() + " cannot be searched by nobody";
    if (up == up.root_path()) break;
  }
  return "";
}

// Runs the command `words` as `user`, with the user's group alone, in `directory`: never under
// PLOVEN_RUN_UNDER's command, as it is none of the programs under test.
inline RunResult run_as(const BoardUser& user, const std::filesystem::path& directory,
                        const std::vector<std::string>& words) {
  std::vector<std::string> arguments = {"--reuid=" + std::to_string(user.uid),
                                        "--regid=" + std::to_string(user.gid), "--clear-groups",
                                        "--"};
  arguments.insert(arguments.end(), words.begin(), words.end());
  return run_watched(Launch{.program = kSetpriv,
                            .directory = directory,
                            .environment = {"PATH=/usr/bin:/bin"},
                            .arguments = arguments,
                            .run_under = false});
}

inline std::string sysop_program() { return program_under_test("PLOVEN_PLOVEN", PLOVEN_PATH); }

// vornaq in the register's directory of the board at `top`.
inline RunResult run_rebuild_at(const std::filesystem::path& top) {
  return run_watched(rebuild_program(), top / kRegisterDir, {});
}

inline RunResult run_remove_at(const std::filesystem::path& top) {
  return run_watched(sysop_program(), top, {}, {"remove", "555-987-6543"});
}

// As mgetty's login runs it at node 1.
inline RunResult run_callerline_at(const std::filesystem::path& top) {
  return run_watched(sysop_program(), top, {},
                     {"callerline", "--task", "1", "--number", "5557654321"});
}

}  // namespace ploven::testing
