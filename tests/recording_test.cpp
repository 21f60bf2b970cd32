// Runs with their effects recorded: every file operation reads the real files and records what
// it would change, the disk keeps every byte and entry, and each abandoned step is noted with its
// error number and call site.
#include "sysop/recording.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/channels/file_entries.h"
#include "support/channels/textfile.h"
#include "support/host/whole_file.h"
#include "support/run/process_frame.h"
#include "test_support.h"

namespace ploven {
namespace {

using testing::error_of;
using testing::read_file;
using testing::TempDir;
using testing::tree_of;
using testing::write_file;

// What one file should look like before and after the run. No value means that the file does not
// exist, which differs from an empty string: REC.TMP goes from no value to "", so it was made but
// holds no bytes.
struct Want {
  std::string file;  // relative to the scratch directory
  std::optional<std::string> old_bytes, new_bytes;
};

// One scenario for RecordedRun. `changes` is compared index by index, so it must follow the order
// of the recording's edits, and files that end up unchanged must be left out. An empty `abandoned`
// demands that no step fails.
struct Case {
  std::string name;
  std::function<void(const std::string& dir)> run;  // `dir` ends with a separator
  std::vector<Want> changes;
  std::vector<std::int16_t> abandoned = {};
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter; without
// it, a failure would show the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const std::string kLog = "OLD LINE\r\n";

std::vector<Case> cases() {
  return {
      {"append_to_a_file",
       [](const std::string& dir) {
         // Open, write and close are steps of their own, so an error abandons only the step it
         // occurs in and the following ones still run.
         step([&] { open_append(3, dir + "LOG.TXT"); });
         step([&] {
           write_text(3, "NEW");
           end_line(3);
         });
         step([&] { close_channel(3); });
       },
       {{"LOG.TXT", kLog, kLog + "NEW\r\n"}}},
      {"append_twice_reads_the_held_bytes",
       [](const std::string& dir) {
         // The disk never receives ONE, so the second append has to continue from the recorded
         // bytes. Both appends must also end up in a single edit, as one change with both lines is
         // expected.
         for (const char* line : {"ONE", "TWO"}) {
           step([&] { open_append(3, dir + "LOG.TXT"); });
           step([&] {
             write_text(3, line);
             end_line(3);
           });
           step([&] { close_channel(3); });
         }
       },
       {{"LOG.TXT", kLog, kLog + "ONE\r\nTWO\r\n"}}},
      {"append_makes_a_missing_file",
       [](const std::string& dir) {
         step([&] { open_append(3, dir + "NEW.TXT"); });
         step([&] {
           write_text(3, "NEW");
           end_line(3);
         });
         step([&] { close_channel(3); });
       },
       {{"NEW.TXT", std::nullopt, "NEW\r\n"}}},
      {"record_file_made_empty_and_read_as_zeros",
       [](const std::string& dir) {
         // Filled with non-zero bytes, so that the zeros checked below can only come from the
         // read.
         std::array<std::uint8_t, 4> record{1, 2, 3, 4};
         step([&] { open_record_file(1, dir + "REC.TMP", 4); });
         // The new file is empty, so record 1 lies past its end. That is no error here, and the
         // read must not lengthen the file either: the bytes expected afterwards are still "".
         step([&] { read_record(1, 1, record); });
         step([&] { close_channel(1); });
         EXPECT_EQ(record, (std::array<std::uint8_t, 4>{}));
       },
       {{"REC.TMP", std::nullopt, ""}}},
      {"scratch_file_replaces_another",
       [](const std::string& dir) {
         step([&] { open_scratch_output(2, dir, "PLOV", ".TMP"); });
         step([&] {
           write_text(2, "NEW DROP");
           end_line(2);
         });
         // Only DOOR.SYS may show up as changed; the scratch file it came from is gone by the end
         // and must not count as a change.
         step([&] { replace_file(2, dir + "DOOR.SYS"); });
       },
       {{"DOOR.SYS", "OLD DROP\r\n", "NEW DROP\r\n"}}},
      {"scratch_file_discarded_leaves_nothing",
       [](const std::string& dir) {
         step([&] { open_scratch_output(2, dir, "PLOV", ".TMP"); });
         step([&] { write_text(2, "HALF"); });
         step([&] { discard_scratch(2); });
       },
       {}},
      {"delete_and_rename",
       [](const std::string& dir) {
         step([&] { delete_file(dir + "DOOR.SYS"); });
         // A rename counts as two changes: the old name loses its file and the new name gains one
         // with the same bytes.
         step([&] { rename_file(dir + "LOG.TXT", dir + "LOG.BAK"); });
       },
       {{"DOOR.SYS", "OLD DROP\r\n", std::nullopt},
        {"LOG.TXT", kLog, std::nullopt},
        {"LOG.BAK", std::nullopt, kLog}}},
      {"failing_steps_noted_in_order",
       [](const std::string& dir) {
         step([&] { open_append(3, dir + "NO\\SUCH\\DIR.TXT"); });
         // The open before it failed, so channel 3 has no file and the write fails with an error
         // of its own, bad_channel.
         step([&] { write_text(3, "LOST"); });
         step([&] { open_input(1, dir + "MISSING.TXT"); });
       },
       {},
       {errors::path_not_found, errors::bad_channel, errors::file_not_found}},
  };
}

// The files a recording changes, with their bytes before and after.
struct Change {
  std::string file;
  std::optional<std::string> old_bytes, new_bytes;
};

// Reduces the recording to plain bytes that can be compared. The old bytes are read from the real
// file, so the scratch directory must still exist when this is called. A read that fails leaves
// the value empty, which then shows up as a mismatch wherever bytes were expected.
std::vector<Change> changes_of(const sysop::Recording& recording) {
  std::vector<Change> changes;
  for (const sysop::FileEdit& edit : recording.edits()) {
    if (!sysop::changes_file(edit)) continue;
    Change change{edit.file, std::nullopt, std::nullopt};
    std::string bytes;
    // `old_file` is dereferenced only for a file that existed before the run.
    if (edit.existed && read_whole_file(*edit.old_file, bytes) == DosError::none)
      change.old_bytes = bytes;
    if (edit.exists && sysop::edited_bytes(edit, bytes) == DosError::none) change.new_bytes = bytes;
    changes.push_back(change);
  }
  return changes;
}

class RecordedRun : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    reset_process_frame();
    continue_on_error();
    // The frame gets a bare pointer to a member of the fixture, and the callback below captures
    // `this`; TearDown resets the frame while both are still alive.
    process_frame().context.effects = &recording_;
    process_frame().context.stop = StopPolicy::return_to_caller;
    process_frame().context.on_abandoned = [this](const AbandonedStep& step) {
      abandoned_.push_back(step);
    };
  }
  void TearDown() override { reset_process_frame(); }
  sysop::Recording recording_;
  std::vector<AbandonedStep> abandoned_;
};

TEST_P(RecordedRun, RecordsTheChangesAndLeavesTheDiskAlone) {
  const Case& c = GetParam();
  TempDir dir;
  write_file(dir / "LOG.TXT", kLog);
  write_file(dir / "DOOR.SYS", "OLD DROP\r\n");
  // Taken after the two files are written and before the run, so any difference later is the run's
  // doing.
  const auto before = tree_of(dir.path());

  c.run(dir.path().string() + "/");
  process_frame().channels.close_all();

  EXPECT_EQ(tree_of(dir.path()), before);
  const std::vector<Change> changes = changes_of(recording_);
  // Fatal on a mismatch, because the loop below indexes both lists with the same `i`.
  ASSERT_EQ(changes.size(), c.changes.size());
  for (std::size_t i = 0; i < changes.size(); ++i) {
    EXPECT_EQ(changes[i].file, dir / c.changes[i].file);
    EXPECT_EQ(changes[i].old_bytes, c.changes[i].old_bytes) << c.changes[i].file;
    EXPECT_EQ(changes[i].new_bytes, c.changes[i].new_bytes) << c.changes[i].file;
  }
  std::vector<std::int16_t> numbers;
  for (const AbandonedStep& step : abandoned_) {
    numbers.push_back(step.number);
    // The step must name the place in this file that called the operation, not a place inside the
    // library.
    EXPECT_TRUE(step.file.ends_with("recording_test.cpp")) << step.file;
    EXPECT_GT(step.line, 0u);
    EXPECT_FALSE(step.stops);
  }
  EXPECT_EQ(numbers, c.abandoned);
}

// The case names become parts of test names, so they must be unique and keep to letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Operations, RecordedRun, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

// The fixture's run, with the recording given.
class RecordingEdits : public ::testing::Test {
 protected:
  // The recording outlives the run's channels, which TearDown closes.
  sysop::Recording& start(sysop::RightsCheck rights = {}) {
    // The reset has to come before the assignment to `recording_`, which destroys the recording of
    // an earlier start that open channels might still use.
    reset_process_frame();
    continue_on_error();
    recording_ = std::make_unique<sysop::Recording>(std::move(rights));
    process_frame().context.effects = recording_.get();
    return *recording_;
  }
  void TearDown() override { reset_process_frame(); }
  std::unique_ptr<sysop::Recording> recording_;
  void append_line(const std::string& name, const std::string& line) {
    step([&] { open_append(3, name); });
    step([&] {
      write_text(3, line);
      end_line(3);
    });
    step([&] { close_channel(3); });
  }
};

// An append keeps the real file as it is and holds only the new line: nothing is copied.
TEST_F(RecordingEdits, AnAppendKeepsTheRealBytesAndHoldsOnlyTheLine) {
  TempDir dir;
  const std::string big(100000, 'x');
  write_file(dir / "LOG.TXT", big + "\r\n");
  sysop::Recording& recording = start();
  append_line(dir / "LOG.TXT", "NEW");
  ASSERT_EQ(recording.edits().size(), 1u);
  const sysop::FileEdit& edit = recording.edits().front();
  // 100,000 bytes plus the line end: 100,002 are kept from the real file.
  EXPECT_EQ(edit.kept, big.size() + 2);
  EXPECT_EQ(edit.added, "NEW\r\n");
  EXPECT_EQ(read_file(dir / "LOG.TXT"), big + "\r\n");
}

// The cut line that a killed appender left is cut off in the recording alone: the real file
// keeps every byte, and the recorded file has the new line where the cut line stood.
TEST_F(RecordingEdits, AnAppendCutsACutLineOffInTheRecordOnly) {
  TempDir dir;
  const std::string whole = std::string(4000, 'x') + "\r\n";
  // The whole line takes 4,002 bytes, so the cut one gets 94 and the file is exactly 4,096 bytes
  // long.
  const std::string cut(4096 - whole.size(), 'c');
  write_file(dir / "PLOVEN.DAT", whole + cut);
  sysop::Recording& recording = start();
  append_line(dir / "PLOVEN.DAT", "NEW");
  EXPECT_TRUE(read_file(dir / "PLOVEN.DAT") == whole + cut) << "the real register changed";
  ASSERT_EQ(recording.edits().size(), 1u);
  std::string recorded;
  ASSERT_EQ(sysop::edited_bytes(recording.edits().front(), recorded), DosError::none);
  // Compared inside EXPECT_TRUE so that a failure does not print thousands of x's. The expected
  // result has 4,007 bytes, of which the message would show the last 17.
  EXPECT_TRUE(recorded == whole + "NEW\r\n") << "recorded: ..." << recorded.substr(3990);
}

// A lock that another holder has now is one the run would wait for: it is noted, and the open
// fails as it would once the wait is over, at once.
TEST_F(RecordingEdits, ALockHeldElsewhereIsNotedAndTheOpenFails) {
  TempDir dir;
  write_file(dir / "REG.DAT", kLog);
  host::File holder;
  // Opened with deny_none, so that the lock taken next is what stands in the append's way, not the
  // sharing mode. `holder` stays in scope to the end of the test and keeps the lock.
  ASSERT_EQ(host::open_existing(dir / "REG.DAT", host::Access::read_write, host::Share::deny_none,
                                holder),
            DosError::none);
  ASSERT_EQ(host::lock_file(holder, std::chrono::milliseconds(0)), DosError::none);
  sysop::Recording& recording = start();
  EXPECT_EQ(error_of([&] { open_append(3, dir / "REG.DAT"); }), errors::permission_denied);
  ASSERT_EQ(recording.lock_waits().size(), 1u);
  EXPECT_EQ(recording.lock_waits()[0].file, dir / "REG.DAT");
  EXPECT_EQ(recording.lock_waits()[0].wait, append_lock_wait);
}

// The rights of the user the run is recorded for decide, not those of the process.
TEST_F(RecordingEdits, TheUsersRightsDecide) {
  TempDir dir;
  write_file(dir / "LOG.TXT", kLog);
  sysop::RightsCheck rights;
  // Reading is allowed and any other access denied, while the process itself could write these
  // files. An append to LOG.TXT is thus refused by `open`, and one to the missing NEW.TXT by
  // `create`.
  rights.open = [](const std::string&, host::Access access) {
    return access == host::Access::read ? DosError::none : DosError::access_denied;
  };
  rights.create = [](const std::string&) { return DosError::access_denied; };
  sysop::Recording& recording = start(rights);
  EXPECT_EQ(error_of([&] { open_append(3, dir / "LOG.TXT"); }), errors::path_file_access_error);
  EXPECT_EQ(error_of([&] { open_append(3, dir / "NEW.TXT"); }), errors::path_file_access_error);
  // 0 means that no error was raised: reading still works under the same rights.
  EXPECT_EQ(error_of([&] { open_input(1, dir / "LOG.TXT"); }), 0);
  EXPECT_TRUE(changes_of(recording).empty());
}

TEST(ReturnToCallerStop, AFatalErrorEndsTheRunNotTheProcess) {
  reset_process_frame();
  std::vector<AbandonedStep> abandoned;
  continue_on_error();
  process_frame().context.stop = StopPolicy::return_to_caller;
  process_frame().context.on_abandoned = [&](const AbandonedStep& step) {
    abandoned.push_back(step);
  };
  // This error is fatal even though continue_on_error is in force: `step` lets ProgramStopped
  // through instead of going on with the next step.
  EXPECT_THROW(step([] { runtime_error(errors::internal_inconsistency, Site::current()); }),
               ProgramStopped);
  // A plain stop throws as well but is no abandoned step, so the list below still has one entry.
  EXPECT_THROW(stop_program(100), ProgramStopped);
  // The callback refers to the local `abandoned`, so the frame is reset before that goes out of
  // scope.
  reset_process_frame();
  ASSERT_EQ(abandoned.size(), 1u);
  EXPECT_EQ(abandoned[0].number, errors::internal_inconsistency);
  EXPECT_TRUE(abandoned[0].stops);
}

}  // namespace
}  // namespace ploven
