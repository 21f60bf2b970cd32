// The process frame: stops, the run-time error message, the error rule and the pending error.
#include "support/run/runtime.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/channels/textfile.h"
#include "support/run/process_frame.h"
#include "test_support.h"

namespace ploven {
namespace {

using testing::run_in_child;

// The process frame is shared by every test in this process: the error rule, the error number and
// a pending error would otherwise carry over into the next test, so it is reset on both sides of
// each one. Bodies that end the program go through run_in_child, which leaves the test process
// alive to check the exit code and console.
class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_process_frame(); }
  void TearDown() override { reset_process_frame(); }
};

TEST_F(RuntimeTest, StopReturnsTheLowEightBitsOfTheExitCode) {
  struct Case {
    std::int16_t code;
    int want;
  };
  // 300 is 256 + 44, so 44 is left; -1 has all its bits set, so its low byte is 255.
  for (const Case c : {Case{0, 0}, Case{90, 90}, Case{100, 100}, Case{300, 44}, Case{-1, 255}}) {
    const auto result = run_in_child([&] { stop_program(c.code); });
    EXPECT_EQ(result.exit_code, c.want) << c.code;
    EXPECT_EQ(result.console, "") << c.code;
  }
}

TEST_F(RuntimeTest, DefaultModeStopsWithTheMessageAndExitCodeZero) {
  struct Case {
    std::string name;
    std::function<void()> before;
    std::string console_before;
  };
  // The message begins with a line end whatever came before it: after a finished line that shows
  // as an empty line ("BANNER\n\n"), after unfinished text it only ends that text's line
  // ("ABC\n").
  const std::vector<Case> cases = {
      {"nothing written before", [] {}, "\n"},
      {"a banner line before",
       [] {
         write_console("BANNER");
         console_line_end();
       },
       "BANNER\n\n"},
      {"text without line end", [] { write_console("ABC"); }, "ABC\n"},
  };
  for (const Case& c : cases) {
    const auto result = run_in_child([&] {
      c.before();
      open_input(1, "/nonexistent-directory-of-ploven/x");
    });
    // An error stop still ends with 0, so only the console tells it from a normal end.
    EXPECT_EQ(result.exit_code, 0) << c.name;
    const std::string message = "Error 76 at pgm-ctr: ";
    ASSERT_TRUE(result.console.starts_with(c.console_before + message)) << result.console;
    // Everything after the message must be the location: digits without a leading zero, and
    // nothing behind them, not even a line end.
    const std::string location = result.console.substr(c.console_before.size() + message.size());
    EXPECT_TRUE(!location.empty() && location[0] != '0' &&
                location.find_first_not_of("0123456789") == std::string::npos)
        << c.name << ": " << result.console;
  }
}

// Closing an output channel cuts its file where the channel's last write ended. Both stops close
// every channel: files that grew behind their channels' backs are cut back to what was written.
TEST_F(RuntimeTest, StopAndErrorStopCloseEveryChannel) {
  struct Case {
    std::string name;
    std::function<void()> stop;
    std::string console;
  };
  const std::vector<Case> cases = {
      {"the plain stop", [] { stop_program(0); }, ""},
      {"the error stop", [] { runtime_error(53, Site::current()); }, "\nError 53 at pgm-ctr: "},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    const std::string first = dir / "first.txt";
    const std::string last = dir / "last.txt";
    // Two channels are open at the stop, so a stop that closed only one of them would leave the
    // added text in the other's file.
    const auto result = run_in_child([&] {
      open_output(2, first);
      write_text(2, "kept");
      open_output(9, last);
      write_text(9, "also kept");
      for (const std::string& name : {first, last})
        std::ofstream(name, std::ios::binary | std::ios::app) << "GROWN MEANWHILE";
      c.stop();
    });
    EXPECT_EQ(result.exit_code, 0) << c.name;
    EXPECT_TRUE(result.console.starts_with(c.console)) << c.name << ": " << result.console;
    EXPECT_EQ(testing::read_file(first), "kept") << c.name;
    EXPECT_EQ(testing::read_file(last), "also kept") << c.name;
  }
}

TEST_F(RuntimeTest, ContinueOnErrorAbandonsOnlyTheFailingStep) {
  continue_on_error();
  std::vector<std::string> trace;
  int value = 1;
  step([&] {
    trace.push_back("first");
    close_channel(7);  // closing a closed channel is no error
    value = 2;
  });
  step([&] {
    trace.push_back("second");
    (void)read_line(7);  // channel not open
    // Never reached, as the read before it fails; the third step's assignment is skipped in the
    // same way, so value keeps the 2 of the first step.
    value = 3;
  });
  EXPECT_EQ(process_frame().error_number, 52);
  step([&] {
    trace.push_back("third");
    (void)at_end(8);
    value = 4;
  });
  step([&] { trace.push_back("fourth"); });
  // Each step notes its name before its failing call, so the trace shows that a failure does not
  // keep later steps from starting.
  EXPECT_EQ(trace, (std::vector<std::string>{"first", "second", "third", "fourth"}));
  EXPECT_EQ(value, 2);
  EXPECT_FALSE(process_frame().in_error);
}

TEST_F(RuntimeTest, AFailingLoopTestEndsTheLoop) {
  continue_on_error();
  // Channel 3 is not open, so at_end fails inside the test. The failure has to count as false:
  // taken as true, it would keep the loop running for ever.
  int passes = 0;
  while (loop_test([&] { return !at_end(3); })) ++passes;
  EXPECT_EQ(passes, 0);
  EXPECT_EQ(process_frame().error_number, 52);
}

TEST_F(RuntimeTest, SomeErrorsStopEvenUnderContinueOnError) {
  struct Case {
    std::string name;
    std::function<void()> body;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"fatal number", [] { step([] { runtime_error(242, Site::current()); }); }, "Error 242"},
      {"outside any step", [] { runtime_error(53, Site::current()); }, "Error 53"},
  };
  for (const Case& c : cases) {
    const auto result = run_in_child([&] {
      continue_on_error();
      c.body();
      // Reached only if the error did not stop the program; the exit code would then be 100
      // instead of the expected 0.
      stop_program(100);
    });
    EXPECT_EQ(result.exit_code, 0) << c.name;
    EXPECT_TRUE(result.console.starts_with("\n" + c.want + " at pgm-ctr: ")) << result.console;
  }
}

TEST_F(RuntimeTest, PendingNumericErrorReplacesTheNextErrorOnce) {
  continue_on_error();
  set_pending_numeric_error(6);
  set_pending_numeric_error(11);  // the first one stays pending
  // Channel 1 is not open, so this read would fail with 52 by itself; the pending 6 takes that
  // error's place and is used up. The second read shows 52 again, so the 11 was dropped, not
  // queued.
  EXPECT_EQ(testing::error_of([] { (void)read_line(1); }), 6);
  EXPECT_EQ(testing::error_of([] { (void)read_line(1); }), 52);
}

// A location is the file's tag times 10,000,000, plus the line times 1,000, plus the column.
TEST_F(RuntimeTest, ALocationIsTheFileTagTheLineAndTheColumnOfItsCallSite) {
  // The layout is part of the test: `first` and `right` share a line, `below` stands on the very
  // next one, and `line` on the one after that, as its __LINE__ - 2 expects. Put nothing between
  // these lines and do not rewrap them.
  const std::uint32_t first = location_of(Site::current()), right = location_of(Site::current());
  const std::uint32_t below = location_of(Site::current());
  const std::uint32_t line = __LINE__ - 2;  // the line of `first`
  const auto tag = [](std::uint32_t location) { return location / 10'000'000; };
  const auto line_of = [](std::uint32_t location) { return location / 1000 % 10'000; };
  const auto column = [](std::uint32_t location) { return location % 1000; };

  EXPECT_EQ(line_of(first), line);
  EXPECT_EQ(line_of(right), line);
  EXPECT_EQ(line_of(below), line + 1);
  // The second site stands as many columns to the right as its text is long.
  const std::string_view between = "location_of(Site::current()), right = ";
  EXPECT_EQ(column(right) - column(first), between.size());
  // Equal only because the names `first` and `below` have the same length and the text before them
  // is the same; renaming one shifts its column.
  EXPECT_EQ(column(below), column(first));
  EXPECT_GT(column(first), 0u);
  // One file, one tag, from 1 to 400.
  EXPECT_EQ(tag(right), tag(first));
  EXPECT_EQ(tag(below), tag(first));
  EXPECT_GE(tag(first), 1u);
  // With tag 400 the greatest location is 4,009,999,999, which still fits in 32 unsigned bits.
  EXPECT_LE(tag(first), 400u);
  // The same site gives the same location every time.
  std::set<std::uint32_t> repeated;
  for (int i = 0; i < 3; ++i) repeated.insert(location_of(Site::current()));
  EXPECT_EQ(repeated.size(), 1u);
}

}  // namespace
}  // namespace ploven
