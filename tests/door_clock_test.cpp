// The call log's clock as the built door writes it, under a wall clock fixed at moments it
// cannot wait for: the two-digit year of the 1990s, the four digits from 2000 on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "board_support.h"

namespace ploven {
namespace {

using namespace testing;

struct ClockCase {
  const char* name;
  const char* seconds_since_1970;  // UTC, the door's time zone here
  const char* clock;               // as the call-log line shows it
};

TEST(DoorClock, TheCallLogShowsTheTimeAndTheDateOfTheCall) {
  // The door with the fixed clock is this build's: another build's door has the host's clock.
  if (const char* other = std::getenv("PLOVEN_PLOVCHK"); other != nullptr && *other != '\0')
    PLOVEN_CANNOT_CHECK("the door is another build (PLOVEN_PLOVCHK): the clock cannot be fixed");
  const ClockCase cases[] = {
      {"a day in 1996", "832341839", "14:03:59 05-17-96"},
      {"the first second of 1990", "631152000", "00:00:00 01-01-90"},
      {"the last second of 1999", "946684799", "23:59:59 12-31-99"},
      {"a morning in 2000", "946713909", "08:05:09 01-01-2000"},
  };
  for (const ClockCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    Board().build(root.path());
    const Tree before = tree_of(root.path());
    std::vector<std::string> environment = {
        "TASK=1", "TZ=UTC0", std::string("PLOVEN_TEST_CLOCK=") + c.seconds_since_1970};
    Launch launch = door_launch(root.path(), environment);
    launch.program = CLOCKED_DOOR_PATH;
    const RunResult run = run_watched(std::move(launch));
    ASSERT_EQ(run.signal, 0);
    EXPECT_EQ(run.exit_code, 100);
    EXPECT_EQ(run.err, "");
    const Changes changes = plus(
        verified("40"),
        {{kLogName, kLog + log_line("555-123-4567", "JANE CALLER", "SPRINGFIELD, IL", c.clock)}});
    expect_tree(before, tree_of(root.path()), changes);
  }
}

}  // namespace
}  // namespace ploven
