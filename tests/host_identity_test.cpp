// The host's identity calls: a user's primary group as the password file gives it, and a process
// that takes on another user keeps that user's group alone and cannot become root again.
#include "support/host/host_identity.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "test_support.h"

namespace ploven {
namespace {

using namespace testing;

// A user number that no account holds.
std::uint32_t unused_user() {
  std::uint32_t user = 54321;
  while (::getpwuid(user) != nullptr) ++user;
  return user;
}

TEST(PrimaryGroup, IsTheGroupOfTheUsersPasswordLine) {
  struct Case {
    const char* name;
    std::uint32_t user;
    std::optional<std::uint32_t> group;
  };
  std::vector<Case> cases = {{"root", 0, 0}, {"no account", unused_user(), std::nullopt}};
  if (const passwd* nobody = ::getpwnam("nobody"))
    cases.push_back({"nobody", nobody->pw_uid, nobody->pw_gid});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint32_t group = 99999;
    EXPECT_EQ(host::primary_group_of(c.user, group), c.group.has_value());
    if (c.group) {
      EXPECT_EQ(group, *c.group);
    }
  }
}

TEST(TakeIdentity, LeavesTheUserAndItsOneGroupForGood) {
  if (::geteuid() != 0) PLOVEN_CANNOT_CHECK("only root can take on another user");
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) PLOVEN_CANNOT_CHECK("no user nobody to take on");
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  const ChildResult child = run_in_child([&] {
    if (host::take_identity({uid, gid}) != DosError::none) ::_exit(1);
    gid_t groups[4] = {};
    const int count = ::getgroups(4, groups);
    const bool became = ::getuid() == uid && ::geteuid() == uid && ::getgid() == gid &&
                        ::getegid() == gid && count == 1 && groups[0] == gid;
    if (!became) ::_exit(2);
    ::_exit(::setuid(0) == 0 || ::setgid(0) == 0 ? 3 : 0);
  });
  EXPECT_EQ(child.exit_code, 0) << child.console;
}

}  // namespace
}  // namespace ploven
