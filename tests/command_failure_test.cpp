// How every ploven subcommand ends: its own exit code, or a Failure's code with its message after
// "ploven <command>: " on standard error; notes on the way take the same form and leave the run
// going.
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>

#include "sysop/commands.h"

namespace ploven::sysop {
namespace {

struct Case {
  std::string name;
  Run run;
  int exit_code;
  std::string err;
};

TEST(CommandEnds, WithItsExitCodeOrItsFailuresMessageUnderItsName) {
  const Case cases[] = {
      {"done", [](const Messages&) { return exit_ok; }, 0, ""},
      {"findings_without_message", [](const Messages&) { return exit_findings; }, 1, ""},
      {"usage_failure",
       [](const Messages&) -> int { fail(exit_usage, "--user nobody9: no user nobody9"); }, 2,
       "ploven demo: --user nobody9: no user nobody9\n"},
      {"failure",
       [](const Messages&) -> int { fail(exit_findings, "DATA\\MWORK\\PLOVEN.DAT: no such file"); },
       1, "ploven demo: DATA\\MWORK\\PLOVEN.DAT: no such file\n"},
      {"note_then_done",
       [](const Messages& messages) {
         write_message(messages, "withheld: the caller line has no number");
         return exit_ok;
       },
       0, "ploven demo: withheld: the caller line has no number\n"},
      {"note_then_failure",
       [](const Messages& messages) -> int {
         write_message(messages, "first");
         fail(exit_findings, "second");
       },
       1, "ploven demo: first\nploven demo: second\n"},
  };
  CLI::App app;
  const CLI::App* demo = app.add_subcommand("demo");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream err;
    EXPECT_EQ(run_command({demo, c.run}, err), c.exit_code);
    EXPECT_EQ(err.str(), c.err);
  }
}

// What no subcommand expects is main's to report, not a Failure's.
TEST(CommandEnds, LeavesAnyOtherExceptionToItsCaller) {
  CLI::App app;
  std::ostringstream err;
  const Command command{app.add_subcommand("demo"),
                        [](const Messages&) -> int { throw std::runtime_error("host"); }};
  EXPECT_THROW(run_command(command, err), std::runtime_error);
  EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace ploven::sysop
