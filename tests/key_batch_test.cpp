// The rebuild's batches of new keys: the register they leave is the one that appending each key
// on its own gives; a batch goes in at its bounds; keys that another writer appended meanwhile
// are left out.
#include "rebuild/key_batch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "rebuild/key_lookahead.h"
#include "support/channels/textfile.h"
#include "support/run/process_frame.h"
#include "test_support.h"

namespace ploven {
namespace {

using namespace std::chrono_literals;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

class KeyBatchTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_process_frame(); }
  void TearDown() override { reset_process_frame(); }

  // Another writer's line, appended as the door appends.
  void append_as_a_door(const std::string& line) {
    open_append(4, name_);
    write_text(4, line);
    end_line(4);
    close_channel(4);
  }

  TempDir dir_;
  const std::string name_ = dir_ / "PLOVEN.DAT";
  const std::string removed_name_ = dir_ / "PLOVEN.DEL";
  RemovalList removed_{removed_name_};
};

TEST_F(KeyBatchTest, LeavesTheRegisterThatAppendingEachKeyAloneGives) {
  const std::string filler = std::string(300, 'x') + "\r\n";
  struct Case {
    const char* name;
    std::string before;
    std::vector<std::string> keys;
    std::string after;
  };
  const std::vector<Case> cases = {
      {"new keys in the order first taken, each once",
       "111\r\n",
       {"222", "333", "222", "111", "444", "333"},
       "111\r\n222\r\n333\r\n444\r\n"},
      {"an empty register", "", {"222", "333"}, "222\r\n333\r\n"},
      {"a last line without its line end gets one first, once",
       "111",
       {"222", "111", "333"},
       "111\r\n222\r\n333\r\n"},
      {"a CR alone at the end ends the last line", "111\r", {"222", "111"}, "111\r222\r\n"},
      {"a lone LF at the end is data", "111\n", {"111", "222"}, "111\n\r\n111\r\n222\r\n"},
      // Where reading stops at a Ctrl-Z, each key goes in alone, and the register is read again
      // before the next: whether a scan sees a line depends on where it went.
      {"the first line overwrites a Ctrl-Z at the end",
       "111\r\n\x1a",
       {"222", "222", "333"},
       "111\r\n222\r\n333\r\n"},
      {"bytes after a Ctrl-Z that a line does not reach become a line",
       "111\r\n\x1a"
       "XXXXXXXXXXXXXXXXXXXX",
       {"2222222222", "3333333333", "XXXXXXXXX", "3333333333"},
       "111\r\n2222222222\r\nXXXXXXXXX\r\n3333333333\r\n"},
      {"a Ctrl-Z before the last 256 bytes hides every line appended",
       "111\r\n\x1a" + filler,
       {"222", "222", "111"},
       "111\r\n\x1a" + filler + "222\r\n222\r\n"},
  };
  for (const BatchBounds bounds : {BatchBounds{}, BatchBounds{.max_lines = 2}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", batches of " + std::to_string(bounds.max_lines));
      reset_process_frame();
      write_file(name_, c.before);
      RegisterView view(2, name_);
      KeyBatch batch(view, removed_, 3, name_, bounds);
      for (const std::string& key : c.keys) batch.take(key);
      batch.write();
      close_channel(3);
      EXPECT_EQ(read_file(name_), c.after);
    }
  }
}

TEST_F(KeyBatchTest, ABatchGoesInAtItsBoundOfLinesOrBytes) {
  struct Case {
    const char* name;
    BatchBounds bounds;
    int keys_before_the_write;
  };
  const std::vector<Case> cases = {
      {"lines", {.max_lines = 3}, 3},
      // Nine bytes a key, eleven with its line end.
      {"bytes, each key with its line end", {.max_bytes = 33}, 3},
      {"bytes, a byte more", {.max_bytes = 34}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_process_frame();
    write_file(name_, "");
    RegisterView view(2, name_);
    KeyBatch batch(view, removed_, 3, name_, c.bounds);
    std::string want;
    for (int i = 1; i < c.keys_before_the_write; ++i) {
      batch.take("55500000" + std::to_string(i));
      want += "55500000" + std::to_string(i) + "\r\n";
    }
    EXPECT_EQ(read_file(name_), "");
    batch.take("555000009");
    EXPECT_EQ(read_file(name_), want + "555000009\r\n");
    EXPECT_EQ(batch.size(), 0u);
  }
}

TEST_F(KeyBatchTest, ABatchGoesInOnceItsFirstKeyHasWaitedItsTime) {
  struct Case {
    std::chrono::milliseconds age;
    bool written;
  };
  for (const Case c : {Case{0ms, true}, Case{1h, false}}) {
    SCOPED_TRACE(c.age.count());
    reset_process_frame();
    write_file(name_, "");
    RegisterView view(2, name_);
    KeyBatch batch(view, removed_, 3, name_, {.max_age = c.age});
    batch.take("5551234567");
    for (int line = 0; line < 1000; ++line) batch.tick();
    EXPECT_EQ(read_file(name_), c.written ? "5551234567\r\n" : "");
  }
}

TEST_F(KeyBatchTest, KeysAnotherWriterAppendedMeanwhileAreLeftOut) {
  write_file(name_, "111\r\n");
  RegisterView view(2, name_);
  KeyBatch batch(view, removed_, 3, name_);
  for (const std::string key : {"222", "333", "444"}) batch.take(key);
  append_as_a_door("333");
  append_as_a_door("999");
  batch.write();
  EXPECT_EQ(read_file(name_), "111\r\n333\r\n999\r\n222\r\n444\r\n");
  // The next batch knows them all.
  for (const std::string key : {"999", "333", "555", "222"}) batch.take(key);
  batch.write();
  EXPECT_EQ(read_file(name_), "111\r\n333\r\n999\r\n222\r\n444\r\n555\r\n");
}

// The removal list is read with the first key and again under the lock of each batch, so that
// a number removed while the batch gathered it stays out as well.
TEST_F(KeyBatchTest, RemovedNumbersAreLeftOut) {
  write_file(name_, "111\r\n");
  write_file(removed_name_, "222\r\n");
  RegisterView view(2, name_);
  KeyBatch batch(view, removed_, 3, name_);
  for (const std::string key : {"222", "333", "444", "222"}) batch.take(key);
  write_file(removed_name_, "222\r\n444\r\n");
  batch.write();
  EXPECT_EQ(read_file(name_), "111\r\n333\r\n");
  // Taken off the list, a number goes in again.
  write_file(removed_name_, "");
  batch.take("555");
  batch.write();
  batch.take("222");
  batch.write();
  EXPECT_EQ(read_file(name_), "111\r\n333\r\n555\r\n222\r\n");
}

// A remove puts a new register in place and lists its number while a batch gathers: the batch
// goes to the new register, and every number on the list stays out of it, the batch's own keys
// included, in any written form; so do the later keys.
TEST_F(KeyBatchTest, RemovedNumbersStayOutOfTheRegisterThatTookItsPlace) {
  write_file(name_, "111\r\n");
  write_file(removed_name_, "222\r\n");
  RegisterView view(2, name_);
  KeyBatch batch(view, removed_, 3, name_);
  batch.take("333");
  batch.write();
  for (const std::string key : {"222", "444", "JOHN SMITH", "5550001111", "666"}) batch.take(key);
  const std::string new_name = dir_ / "PLOV123.TMP";
  write_file(new_name, "111\r\n777\r\n");
  std::filesystem::rename(new_name, name_);
  write_file(removed_name_, "222\r\n333\r\n444\r\nJOHNSMITH\r\n(555) 000-1111\r\n");
  batch.write();
  EXPECT_EQ(read_file(name_), "111\r\n777\r\n666\r\n");
  for (const std::string key : {"222", "333", "444", "555-000-1111", "888"}) batch.take(key);
  batch.write();
  EXPECT_EQ(read_file(name_), "111\r\n777\r\n666\r\n888\r\n");
}

// Another file put in the register's place (a remove) between two batches: the next batch goes
// to that one, leaving out what that one holds, and the view reads it anew.
TEST_F(KeyBatchTest, ABatchGoesToTheFileThatTookTheRegistersPlace) {
  write_file(name_, "111\r\n222\r\n");
  RegisterView view(2, name_);
  KeyBatch batch(view, removed_, 3, name_);
  batch.take("333");
  batch.write();
  // The new register, without 222 and 333, and with a line that a door appended to it.
  const std::string new_name = dir_ / "PLOV123.TMP";
  write_file(new_name, "111\r\n777\r\n");
  std::filesystem::rename(new_name, name_);
  for (const std::string key : {"777", "444"}) batch.take(key);
  batch.write();
  EXPECT_EQ(read_file(name_), "111\r\n777\r\n444\r\n");
  EXPECT_TRUE(view.holds(LineSet::key_of("777")));
  EXPECT_FALSE(view.holds(LineSet::key_of("333")));
  // The keys of that batch count as held in the next; a number that only the old file held
  // goes in again.
  for (const std::string key : {"444", "333", "888"}) batch.take(key);
  batch.write();
  EXPECT_EQ(read_file(name_), "111\r\n777\r\n444\r\n333\r\n888\r\n");
}

// Keys held back a few lines on their way: the register comes out as with each key taken at
// once, whatever the keys' lengths, however often one recurs within the lines held back, and
// wherever the reading stops.
TEST_F(KeyBatchTest, KeysHeldBackALittleLeaveTheSameRegister) {
  std::vector<std::string> keys;
  for (int i = 0; i < 100; ++i) {
    keys.push_back(std::to_string(5550000 + i % 37));  // recurs within and beyond the window
    if (i % 10 == 0) keys.push_back(std::string(40 + i, '7'));  // longer than kept in place
    if (i % 13 == 0) keys.push_back("555-" + std::to_string(i));
  }
  for (const std::string before : {"5550003\r\n", "5550003\r\n\x1a", "5550003"}) {
    SCOPED_TRACE(before);
    reset_process_frame();
    write_file(name_, before);
    {
      RegisterView view(2, name_);
      KeyBatch batch(view, removed_, 3, name_, {.max_lines = 7});
      for (const std::string& key : keys) batch.take(key);
      batch.write();
    }
    reset_process_frame();
    const std::string straight = read_file(name_);
    write_file(name_, before);
    RegisterView view(2, name_);
    KeyBatch batch(view, removed_, 3, name_, {.max_lines = 7});
    KeyLookahead lookahead(view, batch);
    for (const std::string& key : keys) lookahead.take(LineSet::key_of(key));
    lookahead.pass_all();
    batch.write();
    EXPECT_EQ(read_file(name_), straight);
    EXPECT_NE(straight, before);
  }
}

TEST_F(KeyBatchTest, NoKeyNoRegister) {
  RegisterView view(2, name_);
  KeyBatch batch(view, removed_, 3, name_);
  batch.tick();
  batch.write();
  EXPECT_FALSE(view.is_open());
  EXPECT_FALSE(std::filesystem::exists(name_));
}

}  // namespace
}  // namespace ploven
