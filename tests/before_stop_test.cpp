// The action that runs before the program stops: at the normal stop before the channels close,
// at a run-time error stop before its message, once, and with a failure of its own shown instead.
#include <gtest/gtest.h>

#include <string>

#include "support/channels/textfile.h"
#include "support/run/process_frame.h"
#include "support/run/runtime.h"
#include "test_support.h"

namespace ploven {
namespace {

using testing::read_file;
using testing::run_in_child;
using testing::TempDir;

// Registers an action with set_before_stop, brings the program to a stop and checks the order of
// what the action and the stop leave behind. Each stop happens in a child process, because it ends
// the process it runs in; the parent then compares the exit code, the console text and, in one
// test, the output file.
class BeforeStopTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_process_frame(); }
  void TearDown() override { reset_process_frame(); }

  TempDir dir_;
  const std::string name_ = dir_ / "OUT.TXT";
};

// The action writes to channel 2, so its text reaches the file only if the channel is still open
// when it runs. Exit code 7 shows that the action leaves the stop's code alone.
TEST_F(BeforeStopTest, RunsBeforeTheChannelsClose) {
  const auto result = run_in_child([&] {
    open_output(2, name_);
    set_before_stop([] { write_text(2, "written by the action"); });
    stop_program(7);
  });
  EXPECT_EQ(result.exit_code, 7);
  EXPECT_EQ(result.console, "");
  EXPECT_EQ(read_file(name_), "written by the action");
}

// An error outside a step stops the program even after continue_on_error, so both modes must give
// the same output.
TEST_F(BeforeStopTest, RunsBeforeTheMessageOfAnErrorStop) {
  for (const bool door_rule : {false, true}) {
    SCOPED_TRACE(door_rule ? "continue_on_error, outside a step" : "default mode");
    const auto result = run_in_child([&] {
      if (door_rule) continue_on_error();
      write_console("BANNER");
      console_line_end();
      set_before_stop([] { write_console("ACTION"); });
      runtime_error(53, Site::current());
    });
    EXPECT_EQ(result.exit_code, 0);
    // The action ends no line itself; the line break before the message comes from the stop.
    EXPECT_TRUE(result.console.starts_with("BANNER\nACTION\nError 53 at pgm-ctr: "))
        << result.console;
  }
}

// The step absorbs the error and the program goes on, so ACTION appears only at the later normal
// stop, after NEXT STEP.
TEST_F(BeforeStopTest, ASkippedErrorDoesNotRunIt) {
  const auto result = run_in_child([&] {
    continue_on_error();
    set_before_stop([] { write_console("ACTION"); });
    step([] { runtime_error(53, Site::current()); });
    write_console("NEXT STEP ");
    stop_program(0);
  });
  EXPECT_EQ(result.console, "NEXT STEP ACTION");
}

// Error 52 from inside the action takes the place of the 53 that started the stop.
TEST_F(BeforeStopTest, AFailureInsideItStopsWithItsOwnMessageAndItRunsOnce) {
  const auto result = run_in_child([&] {
    set_before_stop([] {
      write_console("ACTION");
      read_line(9);  // not open: 52
    });
    runtime_error(53, Site::current());
  });
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_TRUE(result.console.starts_with("ACTION\nError 52 at pgm-ctr: ")) << result.console;
  // The first ACTION is at index 0, so searching from 1 finds only a second run.
  EXPECT_EQ(result.console.find("ACTION", 1), std::string::npos);
}

// There is one slot, not a list: SECOND alone is printed, and an empty action leaves nothing to
// run.
TEST_F(BeforeStopTest, ALaterActionReplacesItAndAnEmptyOneClearsIt) {
  const auto replaced = run_in_child([&] {
    set_before_stop([] { write_console("FIRST"); });
    set_before_stop([] { write_console("SECOND"); });
    stop_program(0);
  });
  EXPECT_EQ(replaced.console, "SECOND");
  const auto cleared = run_in_child([&] {
    set_before_stop([] { write_console("FIRST"); });
    set_before_stop({});
    stop_program(0);
  });
  EXPECT_EQ(cleared.console, "");
}

}  // namespace
}  // namespace ploven
