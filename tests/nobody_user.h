// The second user of the tests that show what root's programs do with what another user put in
// their way: the user nobody, who plants entries through setpriv.
#pragma once

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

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

}  // namespace ploven::testing
