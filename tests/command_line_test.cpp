// The command tail inside a Windows command line.
#include "support/host/win32/command_line.h"

#include <gtest/gtest.h>

#include "command_line_cases.h"

namespace ploven {
namespace {

TEST(CommandLineTest, TailAfterProgramName) {
  for (const testing::CommandLineCase& c : testing::kCommandLineCases) {
    EXPECT_EQ(tail_after_program_name(c.command_line), c.want) << c.command_line;
  }
}

}  // namespace
}  // namespace ploven
