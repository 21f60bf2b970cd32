// The command tail inside a Windows command line.
#include "support/command_line.h"

#include <gtest/gtest.h>

#include <string_view>

namespace ploven {
namespace {

TEST(CommandLineTest, TailAfterProgramName) {
  struct Case {
    std::string_view command_line, want;
  };
  constexpr Case kCases[] = {
      {"", ""},
      {"PLOVCHK", ""},
      {"PLOVCHK S", " S"},
      {"PLOVCHK  s ", "  s "},
      {"PLOVCHK\tS", "\tS"},
      {"PLOVCHK.EXE/S", ""},  // a slash belongs to the name, as Windows parses it
      {"C:\\DOORS\\PLOVCHK.EXE \"S \" 1", " \"S \" 1"},
      // A quoted name ends at its closing quote, blanks and all, with no escapes inside.
      {"\"C:\\BBS DOORS\\PLOVCHK.EXE\" S", " S"},
      {"\"C:\\DOORS\\\"S", "S"},
      {"\"C:\\DOORS\\PLOVCHK.EXE\"", ""},
      {"\"PLOVCHK S", ""},  // no closing quote: all of it is the name
      {"\"\" S", " S"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(tail_after_program_name(c.command_line), c.want) << c.command_line;
  }
}

}  // namespace
}  // namespace ploven
