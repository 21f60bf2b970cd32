// The rebuild's view of the register: what a scan from the start would hold, the lines others
// append read on from where the last reading ended, and the tool's own lines taken as read.
#include "rebuild/register_view.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support/channels/textfile.h"
#include "support/run/process_frame.h"
#include "test_support.h"

namespace ploven {
namespace {

using testing::TempDir;
using testing::write_file;

class RegisterViewTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_process_frame(); }
  void TearDown() override { reset_process_frame(); }

  // Another writer's bytes at the register's end.
  void append(const std::string& bytes) {
    std::ofstream(name_, std::ios::binary | std::ios::app) << bytes;
  }

  bool holds(const RegisterView& view, const std::string& key) {
    return view.holds(LineSet::key_of(key));
  }

  std::set<std::string> read_appended(RegisterView& view) {
    LineSet appended;
    view.read_new_lines(&appended);
    std::set<std::string> found;
    for (const std::string& line : candidates_)
      if (appended.contains(line)) found.insert(line);
    EXPECT_EQ(appended.size(), found.size()) << "lines besides the candidates";
    return found;
  }

  TempDir dir_;
  const std::string name_ = dir_ / "PLOVEN.DAT";
  // Every line the tests write, to find the ones a set holds.
  const std::vector<std::string> candidates_ = {"111", "222", "333", "444", "555",
                                                "666", "777", "888", "XX"};
};

TEST_F(RegisterViewTest, HoldsWhatAScanFromTheStartReads) {
  struct Case {
    const char* name;
    std::string bytes;
    std::set<std::string> held;
    bool read_to_end;
  };
  const std::vector<Case> cases = {
      {"lines ended", "111\r\n222\r\n", {"111", "222"}, true},
      {"a last line without its line end", "111\r\n222", {"111", "222"}, true},
      {"a CR alone at the end", "111\r\n222\r", {"111", "222"}, true},
      {"a lone LF is data", "111\n222\r\n", {"111\n222"}, true},
      {"empty", "", {}, true},
      {"a Ctrl-Z ends the reading",
       "111\r\n\x1a"
       "222\r\n",
       {"111"},
       false},
      {"a Ctrl-Z first",
       "\x1a"
       "111\r\n",
       {},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_process_frame();
    write_file(name_, c.bytes);
    RegisterView view(2, name_);
    view.open();
    for (const std::string line : {"111", "222", "111\n222", ""})
      EXPECT_EQ(holds(view, line), c.held.contains(line)) << line;
    EXPECT_EQ(view.read_to_end(), c.read_to_end);
  }
}

TEST_F(RegisterViewTest, HoldsEveryLineOfARegisterOfManyBlocks) {
  // The blocks end inside lines, and the last whole line of each block is made final only by
  // the first of the next. Lines that are no numbers, which the set keeps by their bytes.
  auto line = [](int k) { return std::to_string(5550000000 + 7 * k) + "+"; };
  std::string bytes;
  for (int k = 0; k < 30000; ++k) bytes += line(k) + "\r\n";
  ASSERT_GT(bytes.size(), 5 * input_block_size);
  write_file(name_, bytes);
  RegisterView view(2, name_);
  view.open();
  for (int k = 0; k < 30000; ++k) {
    ASSERT_TRUE(holds(view, line(k))) << k;
    ASSERT_FALSE(holds(view, line(k) + "1")) << k;
  }
}

TEST_F(RegisterViewTest, AMissingRegisterStopsTheFirstOpen) {
  RegisterView view(2, name_);
  EXPECT_EQ(testing::error_of([&] {
              continue_on_error();
              view.open();
            }),
            53);
  EXPECT_FALSE(view.is_open());
}

TEST_F(RegisterViewTest, ReadsOnlyWhatWasAppendedSince) {
  write_file(name_, "111\r\n222");
  RegisterView view(2, name_);
  view.open();
  // The unended last line gets its line end before the next line, as the append rule writes it.
  append("\r\n333\r\n444\r\n");
  EXPECT_EQ(read_appended(view), (std::set<std::string>{"333", "444"}));
  EXPECT_TRUE(holds(view, "222") && holds(view, "333") && holds(view, "444"));
  EXPECT_EQ(read_appended(view), (std::set<std::string>{}));
  append("555\r\n");
  EXPECT_EQ(read_appended(view), (std::set<std::string>{"555"}));
  // A Ctrl-Z appended ends the reading there.
  append(
      "\x1a"
      "666\r\n");
  EXPECT_EQ(read_appended(view), (std::set<std::string>{}));
  EXPECT_FALSE(view.read_to_end());
  EXPECT_FALSE(holds(view, "666"));
}

TEST_F(RegisterViewTest, ClaimedKeysCountAsHeld) {
  write_file(name_, "111\r\n222");
  RegisterView view(2, name_);
  view.open();
  for (const std::string held : {"111", "222"})
    EXPECT_FALSE(view.claim(LineSet::key_of(held))) << held;
  EXPECT_TRUE(view.claim(LineSet::key_of("333")));
  EXPECT_FALSE(view.claim(LineSet::key_of("333")));
  EXPECT_TRUE(holds(view, "333"));
}

// The tool's own lines, written right where the last reading ended, are not read back; written
// anywhere else (another writer came first), they are read with the rest.
TEST_F(RegisterViewTest, OwnLinesRightAtTheEndNeedNoReadingBack) {
  write_file(name_, "111\r\n222");
  RegisterView view(2, name_);
  view.open();
  view.claim(LineSet::key_of("333"));
  view.claim(LineSet::key_of("444"));
  const std::uint64_t end = 8;
  const std::string own = "\r\n333\r\n444\r\n";
  append(own);
  view.own_lines_appended(end, own.size(), "444");
  append("555\r\n");
  EXPECT_EQ(read_appended(view), (std::set<std::string>{"555"}));

  append("666\r\n");  // another's line first
  append("777\r\n");
  view.own_lines_appended(end + own.size() + 10, 5, "777");
  EXPECT_EQ(read_appended(view), (std::set<std::string>{"666", "777"}));
  for (const std::string line : {"111", "222", "333", "444", "555", "666", "777"})
    EXPECT_TRUE(holds(view, line)) << line;
}

}  // namespace
}  // namespace ploven
