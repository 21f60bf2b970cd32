// ploven wwiv-phone on WWIV's user list as each release writes it: the user's data phone printed,
// or put on line 13 of a drop file with every other byte kept; a user, list or drop file it cannot
// use is a message and exit code 1, and leaves the drop file as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "board_support.h"
#include "wwiv_user_list.h"

namespace ploven {
namespace {

using namespace testing;

std::string sysop_program() { return program_under_test("PLOVEN_PLOVEN", PLOVEN_PATH); }

// Users 2 (deleted), 5 (a phone with a line end in it) and 7, the caller of every case.
std::string user_list(WwivRelease release) {
  return wwiv_user_list({{2, {.data_phone = "555-222-0000", .inact = 0x01}},
                         {5, {.data_phone = "555\n1234"}},
                         {7, {}}},
                        release);
}

RunResult wwiv_phone(const TempDir& root, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "wwiv-phone");
  return run_watched(sysop_program(), root.path(), {}, arguments);
}

TEST(WwivPhoneCommand, PrintsTheUsersDataPhone) {
  for (const WwivRelease release : {WwivRelease::v5_0, WwivRelease::v5_6_and_later}) {
    SCOPED_TRACE(release == WwivRelease::v5_0 ? "5.0" : "5.6");
    TempDir root;
    write_file(root / "data/user.lst", user_list(release));
    const RunResult run = wwiv_phone(root, {root / "data/user.lst", "--user", "7"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, "555-123-4567\n");
    EXPECT_EQ(run.err, "");
  }
  TempDir root;
  write_file(root / "user.lst",
             wwiv_user_list({{1, {.data_phone = "555 1234"}}}, WwivRelease::v5_6_and_later));
  EXPECT_EQ(wwiv_phone(root, {"user.lst", "--user", "1"}).out, "555 1234\n");
  EXPECT_EQ(wwiv_phone(root, {"user.lst", "--user", "1", "--visible"}).out, "555\u00b71234\n");
}

// WWIV's door.sys of 5.6.0 on: the real name on line 13, 52 LF lines.
Lines current_drop() {
  Lines lines;
  for (int n = 1; n <= 52; ++n) lines.push_back("line " + std::to_string(n));
  lines[9] = "JANE CALLER";
  lines[12] = "JANE CALLER";
  return lines;
}

TEST(WwivPhoneCommand, PutsThePhoneOnLine13OfTheDropFile) {
  struct Case {
    std::string name, end;
  };
  const Case cases[] = {{"lf_lines", "\n"}, {"crlf_lines", "\r\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    write_file(root / "data/user.lst", user_list(WwivRelease::v5_6_and_later));
    write_file(root / "e/1/temp/door.sys", text(current_drop(), c.end));
    ASSERT_EQ(::chmod((root / "e/1/temp/door.sys").c_str(), 0640), 0);
    const RunResult run = wwiv_phone(
        root, {root / "data/user.lst", "--user", "7", "--into", root / "e/1/temp/door.sys"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    const Tree tree = tree_of(root.path());
    EXPECT_EQ(tree.at("e/1/temp/door.sys"),
              text(with(current_drop(), {{13, "555-123-4567"}}), c.end));
    EXPECT_EQ(tree.size(), 2u);  // no scratch file left
    struct stat status {};
    ASSERT_EQ(::stat((root / "e/1/temp/door.sys").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u) << std::oct << (status.st_mode & 07777);
  }
}

// Whatever cannot be used ends with exit code 1 and a message naming it, and the drop file is as
// it was: the door then reads the real name WWIV wrote there and verifies nobody.
TEST(WwivPhoneCommand, WhatCannotBeUsedIsSaidAndChangesNothing) {
  struct Case {
    std::string name;
    std::string users;  // under the tree; "" for the list itself
    std::string user;
    Lines drop;
    std::string message;
  };
  const Case cases[] = {
      {"user_past_the_end", "", "8", current_drop(), "holds no record of user 8"},
      {"user_far_past_the_end", "", "65535", current_drop(), "holds no record of user 65535"},
      {"deleted_user", "", "2", current_drop(), "user 2 in "},
      {"empty_record_between", "", "3", current_drop(), "no data phone: the user is deleted"},
      {"line_end_in_the_phone", "", "5", current_drop(),
       "no data phone: the data phone \"555^J1234\" holds a byte that is not printable"},
      {"no_user_list", "data/nosuch.lst", "7", current_drop(), "cannot be read"},
      {"user_list_a_directory", "data", "7", current_drop(), "cannot be read"},
      {"drop_file_of_12_lines", "", "7", first(current_drop(), 12), "has no line 13"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    write_file(root / "data/user.lst", user_list(WwivRelease::v5_6_and_later));
    write_file(root / "door.sys", text(c.drop, "\n"));
    const Tree before = tree_of(root.path());
    const std::string users = root / (c.users.empty() ? "data/user.lst" : c.users);
    const RunResult run = wwiv_phone(root, {users, "--user", c.user, "--into", root / "door.sys"});
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(tree_of(root.path()), before);
  }
  TempDir root;
  write_file(root / "data/user.lst", user_list(WwivRelease::v5_6_and_later));
  const RunResult no_drop =
      wwiv_phone(root, {root / "data/user.lst", "--user", "7", "--into", root / "door.sys"});
  EXPECT_EQ(no_drop.exit_code, 1);
  EXPECT_NE(no_drop.err.find("door.sys cannot be read"), std::string::npos) << no_drop.err;
  EXPECT_FALSE(std::filesystem::exists(root / "door.sys"));
  for (const std::string user : {"0", "65536", "seven"}) {
    EXPECT_EQ(wwiv_phone(root, {root / "data/user.lst", "--user", user}).exit_code, 2) << user;
  }
}

}  // namespace
}  // namespace ploven
