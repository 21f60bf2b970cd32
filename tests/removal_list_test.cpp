// The removal list: numbers compared by their keys, a removal left pending found at the list's
// end, and the rebuild's reading of only what was added since it last read.
#include "rebuild/removal_list.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/run/process_frame.h"
#include "test_support.h"

namespace ploven {
namespace {

using testing::TempDir;
using testing::write_file;

class RemovalListTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_process_frame(); }
  void TearDown() override { reset_process_frame(); }

  struct Scanned {
    RemovalListScan scan;
    std::vector<std::string> keys;
  };
  Scanned scan(const std::string& bytes, std::uint64_t from = 0) {
    write_file(name_, bytes);
    host::File file;
    EXPECT_EQ(host::open_existing(name_, host::Access::read, host::Share::deny_none, file),
              DosError::none);
    Scanned scanned;
    scanned.scan = scan_removal_list(
        file, from, [&](std::string_view key, std::uint64_t) { scanned.keys.emplace_back(key); });
    return scanned;
  }

  TempDir dir_;
  const std::string name_ = dir_ / "PLOVEN.DEL";
};

TEST_F(RemovalListTest, FindsARemovalLeftPendingOnlyAtTheListsEnd) {
  struct Case {
    std::string name;
    std::string bytes;
    std::vector<std::string> keys;
    std::optional<std::string> pending;
    std::uint64_t append_at;
    bool last_line_ended;
    std::uint64_t resume_at;
  };
  const std::vector<Case> cases = {
      {"no list lines", "", {}, std::nullopt, 0, true, 0},
      {"finished removals", "111\r\n222\r\n", {"111", "222"}, std::nullopt, 10, true, 10},
      {"the last one pending", "111\r\n222\r\n?pending\r\n", {"111", "222"}, "222", 20, true, 5},
      {"a mark before other lines is no pending one",
       "111\r\n?pending\r\n222\r\n",
       {"111", "222"},
       std::nullopt,
       20,
       true,
       20},
      {"a mark alone", "?pending\r\n", {}, std::nullopt, 10, true, 10},
      {"a mark without its line end is not the remove's",
       "111\r\n?pending",
       {"111"},
       std::nullopt,
       13,
       false,
       5},
      {"a last line without its line end", "111\r\n222", {"111", "222"}, std::nullopt, 8, false, 5},
      {"a pending number in a written form",
       "111\r\n2-2\r\n?pending\r\n",
       {"111", "22"},
       "22",
       20,
       true,
       5},
      {"keys of written forms",
       "(555) 123-4567\r\n555.000.1111\r\n",
       {"5551234567", "5550001111"},
       std::nullopt,
       30,
       true,
       30},
      {"the reading ends at a Ctrl-Z",
       "111\r\n\x1a"
       "222\r\n",
       {"111"},
       std::nullopt,
       5,
       true,
       5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Scanned scanned = scan(c.bytes);
    EXPECT_EQ(scanned.keys, c.keys);
    EXPECT_EQ(scanned.scan.pending.has_value(), c.pending.has_value());
    if (scanned.scan.pending && c.pending) {
      EXPECT_EQ(scanned.scan.pending->key, *c.pending);
      EXPECT_EQ(scanned.scan.pending->line_start, 5u);
      EXPECT_EQ(scanned.scan.pending->mark_start, 10u);
    }
    EXPECT_EQ(scanned.scan.append_at, c.append_at);
    EXPECT_EQ(scanned.scan.last_line_ended, c.last_line_ended);
    EXPECT_EQ(scanned.scan.resume_at, c.resume_at);
  }
}

TEST_F(RemovalListTest, HoldsANumberInAnyWrittenForm) {
  write_file(name_, "(555) 123-4567\r\n5550001111\r\n?pending\r\nJOHN SMITH\r\n");
  RemovalList list(name_);
  list.read_added();
  for (const std::string held :
       {"5551234567", "(555) 1234567", "555-123-4567", "5550001111", "555 000 1111", "JOHNSMITH"}) {
    EXPECT_TRUE(list.holds(held)) << held;
  }
  for (const std::string other : {"5551234568", "15551234567", "?pending", "pending", ""}) {
    EXPECT_FALSE(list.holds(other)) << other;
  }
}

// The rebuild counts the list's numbers of digits alone as held: a reading gives each of them
// once, by its code, after room for about as many as the bytes read hold (at twelve a number);
// a key of another form it keeps to itself. Forgotten, the list gives them all again.
TEST_F(RemovalListTest, GivesEachNumberOfDigitsAloneReadOnce) {
  write_file(name_, "5551234567\r\n(555) 000-1111\r\nJOHN SMITH\r\n12345678901234567\r\n");
  RemovalList list(name_);
  std::vector<std::size_t> rooms;
  std::vector<std::uint64_t> codes;
  const RemovalList::NumberSink sink{[&](std::size_t count) { rooms.push_back(count); },
                                     [&](std::uint64_t code) { codes.push_back(code); }};
  EXPECT_TRUE(list.read_added(sink).added);
  const std::vector<std::uint64_t> first = {number_code("5551234567"), number_code("5550001111")};
  EXPECT_EQ(codes, first);
  ASSERT_EQ(rooms.size(), 1u);
  EXPECT_GE(rooms[0], codes.size());
  EXPECT_TRUE(list.holds("JOHN-SMITH"));
  EXPECT_TRUE(list.holds("12345678901234567"));

  write_file(name_, "5551234567\r\n(555) 000-1111\r\nJOHN SMITH\r\n12345678901234567\r\n4444\r\n");
  codes.clear();
  const RemovalList::Reading added = list.read_added(sink);
  EXPECT_TRUE(added.added);
  EXPECT_FALSE(added.anew);
  EXPECT_EQ(codes, std::vector<std::uint64_t>{number_code("4444")});
  EXPECT_TRUE(list.holds("4444"));
  EXPECT_FALSE(list.read_added(sink).added);

  list.forget();
  codes.clear();
  list.read_added(sink);
  EXPECT_EQ(codes.size(), 3u);
}

// Read once, the list is read on from where the reading ended: a line changed in place before
// that is not seen (nothing writes so), a line added is. A pending number and a last line
// without its line end are read again, as they may change. A list shorter than read, or gone,
// is read anew.
TEST_F(RemovalListTest, ReadsOnlyWhatWasAddedSinceTheLastReading) {
  write_file(name_, "1111\r\n2222\r\n?pending\r\n");
  RemovalList list(name_);
  list.read_added();
  EXPECT_TRUE(list.holds("1111"));
  EXPECT_TRUE(list.holds("2222"));
  // The first line changed in place, the pending one settled and another listed after it, and
  // a last line without its line end.
  write_file(name_, "9999\r\n2222\r\n3333\r\n4444");
  list.read_added();
  EXPECT_TRUE(list.holds("1111"));
  EXPECT_FALSE(list.holds("9999"));
  EXPECT_TRUE(list.holds("3333"));
  EXPECT_TRUE(list.holds("4444"));
  // That last line as it went on.
  write_file(name_, "9999\r\n2222\r\n3333\r\n44445\r\n5555\r\n");
  list.read_added();
  EXPECT_TRUE(list.holds("44445"));
  EXPECT_TRUE(list.holds("5555"));
  EXPECT_FALSE(list.holds("9999"));

  write_file(name_, "9999\r\n");
  list.read_added();
  EXPECT_TRUE(list.holds("9999"));
  EXPECT_FALSE(list.holds("1111"));
  EXPECT_FALSE(list.holds("5555"));

  std::filesystem::remove(name_);
  list.read_added();
  EXPECT_TRUE(list.empty());
}

// A list that grows far past what it held when first read, a line at a time, as removes add
// them: every number on it is held, and none that is not.
TEST_F(RemovalListTest, HoldsEveryNumberOfAListThatGrowsFarPastItsFirstReading) {
  std::string bytes = "5550000000\r\n";
  write_file(name_, bytes);
  RemovalList list(name_);
  list.read_added();
  for (int n = 1; n <= 3000; ++n) {
    bytes += std::to_string(5550000000 + 2 * n) + "\r\n";
    if (n % 100 == 0) {
      write_file(name_, bytes);
      list.read_added();
    }
  }
  for (int n = 0; n <= 3000; ++n) {
    EXPECT_TRUE(list.holds(std::to_string(5550000000 + 2 * n))) << n;
    EXPECT_FALSE(list.holds(std::to_string(5550000001 + 2 * n))) << n;
  }
}

}  // namespace
}  // namespace ploven
