// The door on a verified call and the rebuild tool, each killed at one of its calls that write,
// rename, remove, sync, lock or open a file, for every such call of a run in turn. The tracer's
// fault injection stops the program on entering that call, before the call is made. After the
// kill and after the runs that follow it, every register and call-log line is whole, no file but
// the program's own has changed, the drop file is the old or the new one, and the next runs
// finish what the killed one began.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "board_support.h"
#include "tracer.h"

namespace ploven {
namespace {

using namespace testing;
using ::testing::PrintToString;

// The calls a run is killed at. A call that this host's tracer does not know occurs 0 times.
const std::vector<std::string> kCalls = {
    "write",    "writev",    "pwrite64", "pwritev",   "pwritev2", "rename",
    "renameat", "renameat2", "link",     "linkat",    "unlink",   "unlinkat",
    "fsync",    "fdatasync", "fcntl",    "ftruncate", "openat"};

// A program on the board it runs on.
struct Subject {
  std::string name;
  Board board;
  std::string program;
  std::string directory;  // where it runs, from the board's top
  std::vector<std::string> environment;
  std::function<bool(const std::string&)> owns;  // the files a run may change
};

// Runs `subject` on the board at `root` under the tracer (see run_traced).
RunResult run_traced(const Subject& subject, const std::filesystem::path& root,
                     const std::string& call, int kill_at, const std::string& trace = "/dev/null",
                     bool with_opens = false) {
  return testing::run_traced(subject.program, {}, root / subject.directory, call, kill_at, trace,
                             with_opens, subject.environment);
}

// An undisturbed run of `subject` on a fresh board: how often it makes the call `call` and how
// often it opens a file (never 0 for a run the tracer sees), how it ended, and the board's files
// afterwards.
struct Undisturbed {
  int calls = 0;
  int opens = 0;
  RunResult run;
  Tree after;
};

Undisturbed run_counted(const Subject& subject, const std::string& call) {
  TempDir root;
  TempDir scratch;
  subject.board.build(root.path());
  Undisturbed undisturbed;
  undisturbed.run = run_traced(subject, root.path(), call, 0, scratch / "trace", true);
  const CallCount count = count_calls(read_file(scratch / "trace"), call);
  undisturbed.calls = count.calls;
  undisturbed.opens = count.opens;
  undisturbed.after = tree_of(root.path());
  return undisturbed;
}

// What a kill point found wrong, each problem with the moment it was seen.
struct Findings {
  std::vector<std::string> problems;

  void expect(bool ok, const std::string& moment, const std::string& problem) {
    if (!ok) problems.push_back(moment + ": " + problem);
  }

  void expect_lines(const std::string& moment, const Tree& tree, const std::string& name,
                    const std::function<bool(std::string_view)>& known) {
    const auto file = tree.find(name);
    if (file == tree.end()) return expect(false, moment, name + " is gone");
    if (const auto fault = line_fault(name, file->second, known)) expect(false, moment, *fault);
  }

  // No file changed, made or removed but the ones the subject owns.
  void expect_own_changes(const std::string& moment, const Subject& subject, const Tree& before,
                          const Tree& after) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : after) {
      const auto old = before.find(name);
      if ((old == before.end() || old->second != bytes) && !subject.owns(name))
        names.push_back(name);
    }
    for (const auto& entry : before)
      if (!after.contains(entry.first) && !subject.owns(entry.first)) names.push_back(entry.first);
    expect(names.empty(), moment, "files the run does not own changed: " + PrintToString(names));
  }
};

using Check = std::function<void(Findings&, const std::filesystem::path&, const Tree&)>;

// Kills `subject` at each of the `calls` calls `call` of a run in turn, each time on a fresh
// board, and reports the kill points at which `check` (given the board and its files before
// the run) found something wrong: the first few in full, then which others. With `finished`, a
// run may make fewer calls than the undisturbed one did (its batches fall by the clock): a run
// that ends before the kill point must leave the board as `finished` checks.
void sweep(const Subject& subject, const std::string& call, int calls, const Check& check,
           const Check& finished = nullptr) {
  std::map<int, std::vector<std::string>> failed;
  for (int kill_at = 1; kill_at <= calls; ++kill_at) {
    TempDir root;
    subject.board.build(root.path());
    const Tree before = tree_of(root.path());
    const RunResult killed = run_traced(subject, root.path(), call, kill_at);
    Findings findings;
    if (finished && killed.signal == 0 && killed.exit_code == 0) {
      finished(findings, root.path(), before);
    } else if (killed.signal != SIGKILL) {
      findings.expect(false, "the killed run",
                      "it was not killed (exit code " + std::to_string(killed.exit_code) +
                          ", signal " + std::to_string(killed.signal) +
                          "); the tracer said: " + PrintToString(killed.err));
    } else {
      check(findings, root.path(), before);
    }
    if (!findings.problems.empty()) failed[kill_at] = findings.problems;
  }
  std::cout << subject.name << ": " << calls << " kill points at " << call << ", " << failed.size()
            << " of them failed\n";
  ::testing::Test::RecordProperty("kill_points", calls);
  // The first few in full; of the others only where.
  constexpr std::size_t kShown = 3;
  std::size_t shown = 0;
  std::vector<int> others;
  for (const auto& [kill_at, problems] : failed) {
    if (shown == kShown) {
      others.push_back(kill_at);
      continue;
    }
    ++shown;
    std::string message = subject.name + " killed on entering " + call + " call " +
                          std::to_string(kill_at) + " of " + std::to_string(calls) + ":";
    for (const std::string& problem : problems) message += "\n  " + problem;
    ADD_FAILURE() << message;
  }
  if (!others.empty()) {
    ADD_FAILURE() << "and at " << call << " calls " << PrintToString(others)
                  << " as well: " << failed.size() << " of " << calls << " kill points failed";
  }
}

bool holds_line(const std::vector<std::string>& lines, std::string_view line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::size_t count_of(const std::vector<std::string>& lines, std::string_view line) {
  return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

// Whether `line` (without its CR LF) is the call-log line `expected`, whose clock is kClock.
bool is_logged(std::string_view line, const std::string& expected) {
  return mask_clocks(std::string(line) + std::string(kCrLf), expected) == expected;
}

std::size_t logged_count(const std::vector<std::string>& lines, const std::string& expected) {
  return static_cast<std::size_t>(
      std::count_if(lines.begin(), lines.end(),
                    [&](const std::string& line) { return is_logged(line, expected); }));
}

std::vector<std::string> lines_of(const Tree& tree, const std::string& name) {
  const auto file = tree.find(name);
  return file == tree.end() ? std::vector<std::string>{} : line_file(file->second).lines;
}

// ---- The door on a verified call --------------------------------------------------------------

// After the killed run and the next one, a second caller on the node: a run that has to append
// after whatever the killed one left, and to rewrite the drop file once more.
const std::string kSecondNumber = "5557778888";
const Lines kSecondDrop = with(kDrop, {{13, "555-777-8888"}});
const std::string kSecondLogLine = log_line("555-777-8888", "JANE CALLER", "SPRINGFIELD, IL");

Subject door_subject() {
  return {
      "the door", Board{}, door_program(), "", {"TASK=1"}, [](const std::string& name) {
        if (name == kRegisterName || name == kLogName || name == kDropName || name == kNodeTimeName)
          return true;
        const std::filesystem::path path(name);
        return path.parent_path() == "NODE1" && is_scratch_name(path.filename().string());
      }};
}

// The register holds the standard register's numbers, the caller's and the second caller's,
// each at most once, every line whole; the call log its old lines and the two callers' lines,
// each at most once.
void expect_door_lines(Findings& findings, const std::string& moment, const Tree& tree) {
  const Lines old_register = line_file(kRegister).lines;
  const Lines old_log = line_file(kLog).lines;
  findings.expect_lines(moment, tree, kRegisterName, [&](std::string_view line) {
    return holds_line(old_register, line) || line == kNumber || line == kSecondNumber;
  });
  findings.expect_lines(moment, tree, kLogName, [&](std::string_view line) {
    return holds_line(old_log, line) || is_logged(line, kNewLogLine) ||
           is_logged(line, kSecondLogLine);
  });
  const Lines register_lines = lines_of(tree, kRegisterName);
  const Lines log_lines = lines_of(tree, kLogName);
  findings.expect(
      count_of(register_lines, kNumber) <= 1 && count_of(register_lines, kSecondNumber) <= 1,
      moment, "a number registered twice");
  findings.expect(
      logged_count(log_lines, kNewLogLine) <= 1 && logged_count(log_lines, kSecondLogLine) <= 1,
      moment, "a caller logged twice");
}

void check_door(Findings& findings, const std::filesystem::path& root, const Tree& before) {
  const Subject door = door_subject();
  const std::string old_drop = text(kDrop);
  const std::string new_drop = rewritten("40");

  const Tree killed = tree_of(root);
  std::string moment = "after the kill";
  findings.expect_own_changes(moment, door, before, killed);
  expect_door_lines(findings, moment, killed);
  const std::string drop_after_kill = killed.contains(kDropName) ? killed.at(kDropName) : "";
  findings.expect(
      drop_after_kill == old_drop || drop_after_kill == new_drop, moment,
      "DOOR.SYS is neither the old nor the new drop file: " + PrintToString(drop_after_kill));
  const bool registered = holds_line(lines_of(killed, kRegisterName), kNumber);

  // The next run for the same caller verifies it when the killed run did not register it.
  const RunResult next = run_door(root);
  const Tree after_next = tree_of(root);
  moment = "after the next run";
  findings.expect(
      next.signal == 0 && next.err.empty(), moment,
      "it ended by signal " + std::to_string(next.signal) + " saying " + PrintToString(next.err));
  findings.expect(next.exit_code == (registered ? 90 : 100), moment,
                  "exit code " + std::to_string(next.exit_code) + " where the killed run " +
                      (registered ? "had registered the number" : "had not registered it"));
  findings.expect_own_changes(moment, door, killed, after_next);
  expect_door_lines(findings, moment, after_next);
  findings.expect(count_of(lines_of(after_next, kRegisterName), kNumber) == 1, moment,
                  "the register does not hold " + kNumber + " once");
  const std::string want_drop = next.exit_code == 100 ? new_drop : drop_after_kill;
  findings.expect(read_file(root / kDropName) == want_drop, moment,
                  "DOOR.SYS is " + PrintToString(read_file(root / kDropName)));

  // A second caller: verified, registered and logged once, the drop file rewritten, and no
  // scratch file of any earlier run left in the node directory.
  write_file(root / kBatchName, batch_file("REM CID 12-22-2026 60 14:03 1 " + kSecondNumber));
  write_file(root / kDropName, text(kSecondDrop));
  const Tree before_second = tree_of(root);
  const RunResult second = run_door(root);
  const Tree after_second = tree_of(root);
  moment = "after a run for a second caller";
  findings.expect(second.signal == 0 && second.exit_code == 100 && second.err.empty(), moment,
                  "exit code " + std::to_string(second.exit_code) + ", signal " +
                      std::to_string(second.signal) + ", saying " + PrintToString(second.err));
  findings.expect_own_changes(moment, door, before_second, after_second);
  expect_door_lines(findings, moment, after_second);
  findings.expect(count_of(lines_of(after_second, kRegisterName), kSecondNumber) == 1, moment,
                  "the register does not hold " + kSecondNumber + " once");
  findings.expect(logged_count(lines_of(after_second, kLogName), kSecondLogLine) == 1, moment,
                  "the call log does not hold the second caller's line once");
  findings.expect(read_file(root / kDropName) == rewritten("40", kSecondDrop), moment,
                  "DOOR.SYS is " + PrintToString(read_file(root / kDropName)));
  const std::vector<std::string> left = scratch_files(root / "NODE1");
  findings.expect(left.empty(), moment, "scratch files left in NODE1: " + PrintToString(left));
}

class VerifiedCallKilledAtEachCall : public ::testing::TestWithParam<std::string> {};

TEST_P(VerifiedCallKilledAtEachCall, LeavesWholeLinesAndTheNextRunsFinish) {
  if (const std::string why = call_count_refusal(); !why.empty()) PLOVEN_CANNOT_CHECK(why);
  const Subject door = door_subject();
  const Undisturbed undisturbed = run_counted(door, GetParam());
  ASSERT_EQ(undisturbed.run.exit_code, 100) << undisturbed.run.err;
  ASSERT_GT(undisturbed.opens, 0) << "the tracer saw no open";
  ASSERT_EQ(undisturbed.after.at(kRegisterName), kRegister + kNumber + std::string(kCrLf));
  ASSERT_EQ(undisturbed.after.at(kDropName), rewritten("40"));
  sweep(door, GetParam(), undisturbed.calls, check_door);
}

// ---- The rebuild tool -------------------------------------------------------------------------

// A call-log line of `phone` written at a fixed time.
std::string logged_call(std::string_view phone) {
  std::string line = log_line(phone, "SAM SENDER", "OGDEN, UT");
  return line.replace(line.find(kClock), kClock.size(), "08:00:00 01-02-2026");
}

// A rebuild and the register that one undisturbed run of it leaves.
struct Rebuild {
  Subject subject;
  std::string rebuilt;
};

Rebuild rebuild_of(std::string name, const std::string& log, const std::string& rebuilt) {
  Board board;
  board.files[kLogName] = log;
  return {{std::move(name),
           board,
           rebuild_program(),
           kRegisterDir,
           {},
           [](const std::string& file) { return file == kRegisterName; }},
          rebuilt};
}

// The standard log, whose caller the register holds, and four calls of three new numbers.
Rebuild few_keys() {
  return rebuild_of("the rebuild tool",
                    kLog + logged_call("555-123-4567") + logged_call("555-777-8888") +
                        logged_call("555-123-4567") + logged_call("555-222-3333"),
                    kRegister + text({"5551234567", "5557778888", "5552223333"}));
}

// Calls of more new numbers than three batches hold, some of them twice.
Rebuild many_batches() {
  std::string log = kLog;
  Lines numbers;
  for (int k = 0; k < 9000; ++k) {
    numbers.push_back(std::to_string(5553000000 + k));
    log += logged_call(phone_text(numbers.back()));
    if (k % 4 == 3) log += logged_call(phone_text(numbers[k - 2]));
  }
  return rebuild_of("the rebuild tool in batches", log, kRegister + text(numbers));
}

// The register after a run that ended as it should.
void check_finished(const Rebuild& rebuild, Findings& findings, const std::filesystem::path& root,
                    const Tree& before) {
  const Tree after = tree_of(root);
  findings.expect_own_changes("after a run that was not killed", rebuild.subject, before, after);
  findings.expect(after.at(kRegisterName) == rebuild.rebuilt, "after a run that was not killed",
                  "the register differs from an undisturbed run's");
}

void check_rebuild(const Rebuild& rebuild, Findings& findings, const std::filesystem::path& root,
                   const Tree& before) {
  const Lines lines_rebuilt = line_file(rebuild.rebuilt).lines;
  const std::set<std::string> rebuilt(lines_rebuilt.begin(), lines_rebuilt.end());

  const Tree killed = tree_of(root);
  std::string moment = "after the kill";
  findings.expect_own_changes(moment, rebuild.subject, before, killed);
  findings.expect_lines(moment, killed, kRegisterName,
                        [&](std::string_view line) { return rebuilt.contains(std::string(line)); });
  const Lines lines = lines_of(killed, kRegisterName);
  findings.expect(std::set<std::string>(lines.begin(), lines.end()).size() == lines.size(), moment,
                  "a number registered twice");

  // The next run appends what the killed one did not, as one undisturbed run would have.
  const RunResult next = run_watched(rebuild.subject.program, root / kRegisterDir, {});
  const Tree after_next = tree_of(root);
  moment = "after the next run";
  findings.expect(
      next.signal == 0 && next.exit_code == 0, moment,
      "exit code " + std::to_string(next.exit_code) + ", signal " + std::to_string(next.signal));
  findings.expect(next.err == "VORNAQ VERSION 1.1 BY ORTELLAN\n", moment,
                  "it said " + PrintToString(next.err));
  findings.expect_own_changes(moment, rebuild.subject, killed, after_next);
  const std::string register_now = read_file(root / kRegisterName);
  findings.expect(register_now == rebuild.rebuilt, moment,
                  register_now.size() < 1000
                      ? "the register is " + PrintToString(register_now) + " where one run gives " +
                            PrintToString(rebuild.rebuilt)
                      : "the register differs from an undisturbed run's");
}

void sweep_rebuild(const Rebuild& rebuild, const std::string& call, bool calls_may_vary) {
  const Undisturbed undisturbed = run_counted(rebuild.subject, call);
  ASSERT_EQ(undisturbed.run.exit_code, 0) << undisturbed.run.err;
  ASSERT_GT(undisturbed.opens, 0) << "the tracer saw no open";
  ASSERT_TRUE(undisturbed.after.at(kRegisterName) == rebuild.rebuilt);
  const auto check = [&](Findings& findings, const std::filesystem::path& root,
                         const Tree& before) { check_rebuild(rebuild, findings, root, before); };
  const auto finished = [&](Findings& findings, const std::filesystem::path& root,
                            const Tree& before) {
    check_finished(rebuild, findings, root, before);
  };
  sweep(rebuild.subject, call, undisturbed.calls, check,
        calls_may_vary ? Check(finished) : nullptr);
}

class RebuildKilledAtEachCall : public ::testing::TestWithParam<std::string> {};

TEST_P(RebuildKilledAtEachCall, LeavesWholeLinesAndTheNextRunFinishes) {
  if (const std::string why = call_count_refusal(); !why.empty()) PLOVEN_CANNOT_CHECK(why);
  sweep_rebuild(few_keys(), GetParam(), false);
}

// Killed while it writes one of several batches, or between them: the batches before are in
// whole, the one under way whole or not at all.
TEST_P(RebuildKilledAtEachCall, InTheMiddleOfItsBatchesLeavesWholeLinesAndTheNextRunFinishes) {
  if (const std::string why = call_count_refusal(); !why.empty()) PLOVEN_CANNOT_CHECK(why);
  sweep_rebuild(many_batches(), GetParam(), true);
}

// A run-time error stop writes the batch of the keys read before it, and then its message.
TEST(RebuildStoppedByAnError, WritesItsBatchBeforeTheMessage) {
  if (const std::string why = call_count_refusal(); !why.empty()) PLOVEN_CANNOT_CHECK(why);
  const Rebuild rebuild =
      rebuild_of("the rebuild tool stopped by a long line",
                 kLog + logged_call("555-123-4567") + logged_call("555-777-8888") +
                     std::string(16367, '5') + "\r\n" + logged_call("555-222-3333"),
                 kRegister + text({"5551234567", "5557778888"}));
  TempDir root;
  TempDir scratch;
  rebuild.subject.board.build(root.path());
  const RunResult run =
      run_traced(rebuild.subject, root.path(), "pwrite64,write", 0, scratch / "trace");
  EXPECT_TRUE(run.err.find("Error 15 at pgm-ctr: ") != std::string::npos) << run.err;
  EXPECT_EQ(read_file(root / kRegisterName), rebuild.rebuilt);
  const std::string trace = read_file(scratch / "trace");
  const std::size_t batch = trace.find("\"5551234567\\r\\n5557778888\\r\\n\"");
  const std::size_t message = trace.find("Error 15");
  ASSERT_NE(batch, std::string::npos) << trace;
  ASSERT_NE(message, std::string::npos) << trace;
  EXPECT_LT(batch, message) << trace;
}

INSTANTIATE_TEST_SUITE_P(Calls, VerifiedCallKilledAtEachCall, ::testing::ValuesIn(kCalls),
                         [](const auto& info) { return info.param; });
INSTANTIATE_TEST_SUITE_P(Calls, RebuildKilledAtEachCall, ::testing::ValuesIn(kCalls),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace ploven
