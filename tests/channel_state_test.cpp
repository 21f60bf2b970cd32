// The state of each channel mode: present while the channel is open in that mode, and asked for
// in any other mode an error 54.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/channels/channel.h"
#include "support/channels/textfile.h"
#include "support/run/process_frame.h"
#include "test_support.h"

namespace ploven {
namespace {

using testing::error_of;
using testing::TempDir;
using testing::write_file;

// Both hooks reset the process frame, so a test neither inherits channel state from the one before
// it nor leaves its own behind.
class ChannelStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_process_frame();
    continue_on_error();
  }
  void TearDown() override { reset_process_frame(); }

  TempDir dir_;
};

TEST_F(ChannelStateTest, EachModeHasItsOwnStateAlone) {
  // Written once, before the loop: all four cases open this same file, each as the case before
  // left it.
  const std::string name = dir_ / "A.TXT";
  write_file(name, "line\r\n");
  struct Case {
    std::string name;
    std::function<void()> open;
    ChannelMode mode;
  };
  // The lambdas hold name by reference, so it has to outlive this table.
  const std::vector<Case> cases = {
      {"input", [&] { open_input(1, name); }, ChannelMode::input},
      {"output", [&] { open_output(1, name); }, ChannelMode::output},
      {"append", [&] { open_append(1, name); }, ChannelMode::append},
      {"record", [&] { open_record_file(1, name, 4); }, ChannelMode::record},
  };
  for (const Case& c : cases) {
    // Repeats SetUp's two calls in the same order, so that every mode starts from a reset frame
    // and not from the previous case's.
    reset_process_frame();
    continue_on_error();
    c.open();
    Channel& channel = open_channel(1, Site::current());
    EXPECT_EQ(channel.mode(), c.mode) << c.name;
    // Gives the expected row for the open mode: with output open, the four checks below expect 54,
    // 0, 54, 54.
    auto error_unless = [&](ChannelMode mode) { return mode == c.mode ? 0 : 54; };
    EXPECT_EQ(error_of([&] { input_state(channel, Site::current()); }),
              error_unless(ChannelMode::input))
        << c.name;
    EXPECT_EQ(error_of([&] { output_state(channel, Site::current()); }),
              error_unless(ChannelMode::output))
        << c.name;
    EXPECT_EQ(error_of([&] { append_state(channel, Site::current()); }),
              error_unless(ChannelMode::append))
        << c.name;
    EXPECT_EQ(error_of([&] { record_state(channel, Site::current()); }),
              error_unless(ChannelMode::record))
        << c.name;
    // Comes last because channel refers to the open channel that the checks above use.
    close_channel(1, Site::current());
  }
}

TEST_F(ChannelStateTest, AFreshStateIsTheModesOwn) {
  for (const ChannelMode mode :
       {ChannelMode::input, ChannelMode::output, ChannelMode::append, ChannelMode::record}) {
    Channel channel;
    // No file is opened here: assigning the state alone must be enough for mode() to report the
    // matching mode.
    channel.state = mode_state(mode);
    EXPECT_EQ(channel.mode(), mode) << static_cast<int>(mode);
  }
}

}  // namespace
}  // namespace ploven
