// --help and --version as the whole command tail of the door and of the rebuild tool: the answer
// on standard output, exit code 0, and no file opened, made or changed. Any other tail is the
// program's as ever.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board_support.h"

namespace ploven {
namespace {

using namespace testing;

struct HelpCase {
  std::string name;
  std::vector<std::string> arguments;
  std::string out_starts_with;  // empty: the program runs as ever
};

TEST(HelpAndVersion, AnsweredWithoutTouchingAFile) {
  const HelpCase cases[] = {
      {"door_help", {"--help"}, "Usage: plovchk"},
      {"door_version", {"--version"}, "plovchk 1.1\n"},
      {"rebuild_help", {"--help"}, "Usage: vornaq"},
      {"rebuild_version", {"--version"}, "vornaq 1.1\n"},
  };
  for (const HelpCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir empty;
    const std::string program = c.name.starts_with("door") ? door_program() : rebuild_program();
    const RunResult run = run_watched(program, empty.path(), {"TASK=1"}, c.arguments);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(run.out.starts_with(c.out_starts_with)) << run.out;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(tree_of(empty.path()).empty());
  }
}

// A board where the door would verify the caller: only the whole tail asks for help.
TEST(HelpAndVersion, AnyOtherTailRunsTheDoor) {
  for (const std::vector<std::string>& tail :
       {std::vector<std::string>{"--help", "S"}, {"--HELP"}, {"-h"}, {"--version2"}}) {
    Board board;
    TempDir root;
    board.build(root.path());
    const RunResult run = run_watched(door_program(), root.path(), {"TASK=1"}, tail);
    EXPECT_EQ(run.exit_code, 100) << tail.front();
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
}  // namespace ploven
