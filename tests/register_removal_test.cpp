// ploven remove while doors append to the register on several nodes at once: no appended line is
// lost, every line of the removed number goes, and that caller is verified again next time.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board_support.h"

namespace ploven {
namespace {

using namespace testing;

std::string sysop_program() { return program_under_test("PLOVEN_PLOVEN", PLOVEN_PATH); }

// The removed caller's number, on lines of the register's own form and with a trailing blank.
const std::string kRemoved = "5559990000";
const std::string kRemovedLines = kRemoved + "\r\n" + kRemoved + " \r\n";

TEST(RegisterRemoval, DoorsAppendingMeanwhileLoseNoLine) {
  constexpr int kNodes = 12;
  const int rounds = kSanitized ? 4 : 10;
  TempDir root;
  TempDir scratch;
  write_file(root / kRegisterName, kRegister);
  write_file(root / kLogName, kLog);
  std::vector<std::string> kept = line_file(kRegister).lines;

  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // The removed number is back before each round, at the end or among the others.
    const std::string before = read_file(root / kRegisterName);
    write_file(root / kRegisterName,
               round % 2 == 0 ? before + kRemovedLines : kRemovedLines + before);
    std::vector<Launch> launches;
    for (int node = 1; node <= kNodes; ++node) {
      put_caller_on_node(root.path(), node, number_of(round, node));
      const std::string name = std::to_string(round) + "-" + std::to_string(node);
      launches.push_back({door_program(),
                          root / node_directory(node),
                          {"TASK=" + std::to_string(node)},
                          {},
                          scratch / (name + ".out"),
                          scratch / (name + ".err")});
      kept.push_back(number_of(round, node));
    }
    // The removal starts among the doors, half way.
    launches.insert(launches.begin() + kNodes / 2, {sysop_program(),
                                                    root / node_directory(1),
                                                    {},
                                                    {"remove", "(555) 999-0000"},
                                                    scratch / "remove.out",
                                                    scratch / "remove.err"});

    run_together(launches);

    for (const Launch& launch : launches) {
      const bool door = launch.program == door_program();
      EXPECT_EQ(launch.exit_code, door ? 100 : 0) << launch.program << " " << launch.directory;
      EXPECT_EQ(read_file(launch.err_path), "") << launch.program;
    }
    std::vector<std::string> lines = line_file(read_file(root / kRegisterName)).lines;
    std::vector<std::string> want = kept;
    std::sort(lines.begin(), lines.end());
    std::sort(want.begin(), want.end());
    ASSERT_EQ(lines, want);
  }

  // The removed caller is verified anew.
  put_caller_on_node(root.path(), 1, kRemoved);
  EXPECT_EQ(run_door(root / node_directory(1)).exit_code, 100);
  EXPECT_EQ(line_file(read_file(root / kRegisterName)).lines.back(), kRemoved);
}

}  // namespace
}  // namespace ploven
