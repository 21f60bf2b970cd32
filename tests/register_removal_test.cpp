// ploven remove beside the register's other writers: doors appending on several nodes, other
// removes, and vornaq rebuilding from the call log. No appended line is lost, every line of a
// removed number goes and stays gone, and that caller is verified again next time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "board_support.h"
#include "call_stepper.h"
#include "held_rebuild.h"
#include "lock_probes.h"

namespace ploven {
namespace {

using namespace testing;

std::string sysop_program() { return program_under_test("PLOVEN_PLOVEN", PLOVEN_PATH); }

// The removed caller's number, on lines of the register's own form and with a trailing blank.
const std::string kRemoved = "5559990000";
const std::string kRemovedLines = kRemoved + "\r\n" + kRemoved + " \r\n";

// A register of `count` numbers from `first` on, one per line, in the register's form.
Lines numbers_from(long long first, int count) {
  Lines numbers;
  for (int k = 0; k < count; ++k) numbers.push_back(std::to_string(first + k));
  return numbers;
}

Lines sorted(Lines lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

// How the lines of a register differ from those wanted, in any order, counted: empty when they
// are the same. The first few of each kind are named.
std::string differences(const Lines& lines, const Lines& want) {
  const std::multiset<std::string> have(lines.begin(), lines.end());
  const std::multiset<std::string> wanted(want.begin(), want.end());
  Lines missing, extra;
  for (const std::string& line : std::set<std::string>(want.begin(), want.end())) {
    for (std::size_t k = have.count(line); k < wanted.count(line); ++k) missing.push_back(line);
  }
  for (const std::string& line : std::set<std::string>(lines.begin(), lines.end())) {
    for (std::size_t k = wanted.count(line); k < have.count(line); ++k) extra.push_back(line);
  }
  const auto some = [](const Lines& found) {
    std::string shown;
    for (std::size_t k = 0; k < std::min<std::size_t>(found.size(), 5); ++k)
      shown += " " + found[k];
    return std::to_string(found.size()) + (found.empty() ? "" : " (" + shown.substr(1) + ", ...)");
  };
  if (missing.empty() && extra.empty()) return "";
  return "missing " + some(missing) + ", extra " + some(extra);
}

// Runs the remove `remove`, held by the test's own trace at the end of its first call after which
// it holds the register's lock, while the `others` start and come to wait for a lock, each of
// them; then lets the remove go on and waits for every one. The others thus wait for the lock of
// the register that the remove replaces.
void run_beside_a_held_remove(Launch& remove, std::vector<Launch>& others,
                              const std::filesystem::path& register_path) {
  CallStepper steps(remove, SYS_fcntl);
  if (!steps.refusal().empty()) PLOVEN_CANNOT_CHECK(steps.refusal());
  bool holds = false;
  while (!holds && steps.next()) holds = locked_by_another(register_path);
  ASSERT_TRUE(holds) << "the remove ended without the register's lock: "
                     << read_file(remove.err_path);
  std::vector<pid_t> pids;
  for (Launch& other : others) pids.push_back(start(other));
  for (std::size_t k = 0; k < others.size(); ++k) {
    while (!stands_in_lock_wait(pids[k])) {
      if (finish(others[k], pids[k], false)) {
        ADD_FAILURE() << others[k].program << " in " << others[k].directory
                      << " ended without waiting for the remove's lock";
        break;
      }
      sched_yield();
    }
  }
  steps.finish();
  for (std::size_t k = 0; k < others.size(); ++k) finish(others[k], pids[k]);
}

// vornaq in the board's register directory, held at its calls; its output streams go to
// `scratch`.
HeldRebuild held_rebuild(const std::filesystem::path& root, const std::filesystem::path& scratch) {
  return HeldRebuild({rebuild_program(),
                      root / kRegisterDir,
                      {},
                      {},
                      scratch / "vornaq.out",
                      scratch / "vornaq.err"},
                     root / kRegisterName, root / kLogName);
}

TEST(RegisterRemoval, DoorsAppendingMeanwhileLoseNoLine) {
  constexpr int kNodes = 12;
  const int rounds = kSanitized ? 4 : 10;
  TempDir root;
  TempDir scratch;
  write_file(root / kRegisterName, kRegister);
  write_file(root / kLogName, kLog);
  std::vector<std::string> kept = line_file(kRegister).lines;

  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // The removed number is back before each round, at the end or among the others.
    const std::string before = read_file(root / kRegisterName);
    write_file(root / kRegisterName,
               round % 2 == 0 ? before + kRemovedLines : kRemovedLines + before);
    std::vector<Launch> launches;
    for (int node = 1; node <= kNodes; ++node) {
      put_caller_on_node(root.path(), node, number_of(round, node));
      const std::string name = std::to_string(round) + "-" + std::to_string(node);
      launches.push_back({door_program(),
                          root / node_directory(node),
                          {"TASK=" + std::to_string(node)},
                          {},
                          scratch / (name + ".out"),
                          scratch / (name + ".err")});
      kept.push_back(number_of(round, node));
    }
    // The doors come while the remove holds the register's lock.
    Launch remove{
        sysop_program(),        root / node_directory(1), {}, {"remove", "(555) 999-0000"},
        scratch / "remove.out", scratch / "remove.err"};
    run_beside_a_held_remove(remove, launches, root / kRegisterName);

    EXPECT_EQ(remove.exit_code, 0) << read_file(remove.err_path);
    EXPECT_EQ(read_file(remove.err_path), "");
    for (const Launch& launch : launches) {
      EXPECT_EQ(launch.exit_code, 100) << launch.directory;
      EXPECT_EQ(read_file(launch.err_path), "") << launch.directory;
    }
    ASSERT_EQ(differences(line_file(read_file(root / kRegisterName)).lines, kept), "");
  }

  // The removed caller is verified anew.
  put_caller_on_node(root.path(), 1, kRemoved);
  EXPECT_EQ(run_door(root / node_directory(1)).exit_code, 100);
  EXPECT_EQ(line_file(read_file(root / kRegisterName)).lines.back(), kRemoved);
}

Launch remove_launch(const std::filesystem::path& root, const std::filesystem::path& scratch,
                     const std::string& number, const std::string& name) {
  return {
      sysop_program(),          root, {}, {"remove", phone_text(number)}, scratch / (name + ".out"),
      scratch / (name + ".err")};
}

// Removes of different numbers that come while another holds the register's lock: each waits for
// the one before it and then removes from the register that one left, so every removal holds.
TEST(RegisterRemoval, RemovesAtOnceEachHold) {
  constexpr int kRemoves = 6;
  const int rounds = kSanitized ? 4 : 12;
  TempDir root;
  TempDir scratch;
  Board board;
  const Lines kept = numbers_from(5552000000, 200);
  board.build(root.path());
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const Lines removed = numbers_from(5553000000 + round * 100, kRemoves);
    // The removed numbers among the others.
    Lines lines = kept;
    for (int k = 0; k < kRemoves; ++k) lines.insert(lines.begin() + 30 * k, removed[k]);
    write_file(root / kRegisterName, text(lines));
    Launch first = remove_launch(root.path(), scratch.path(), removed[0], "0");
    std::vector<Launch> launches;
    for (int k = 1; k < kRemoves; ++k)
      launches.push_back(remove_launch(root.path(), scratch.path(), removed[k], std::to_string(k)));
    run_beside_a_held_remove(first, launches, root / kRegisterName);
    launches.push_back(first);

    for (const Launch& launch : launches) {
      EXPECT_EQ(launch.exit_code, 0) << read_file(launch.err_path);
      EXPECT_EQ(read_file(launch.err_path), "");
    }
    EXPECT_EQ(differences(line_file(read_file(root / kRegisterName)).lines, kept), "");
    EXPECT_EQ(sorted(line_file(read_file(root / "DATA/MWORK/PLOVEN.DEL")).lines), sorted([&] {
                Lines all;
                for (int r = 0; r <= round; ++r) {
                  const Lines some = numbers_from(5553000000 + r * 100, kRemoves);
                  all.insert(all.end(), some.begin(), some.end());
                }
                return all;
              }()));
  }
}

// vornaq rebuilding a large register from the call log while numbers are removed one after the
// other, each between two of its batches, and a door registers a caller after each removal: the
// rebuild appends to the register each remove left, not to the file that remove replaced, reads the
// doors' lines there, and puts back no removed number.
TEST(RegisterRemoval, BesideTheRebuildLoseNoLineAndUndoNone) {
  const int log_numbers = kSanitized ? 80000 : 200000;
  constexpr int kRemoves = 12;
  TempDir root;
  TempDir scratch;
  Board board;
  // The register holds the numbers to be removed and a few others; the log holds all of them and
  // many more, some twice.
  const Lines removed = numbers_from(5554000000, kRemoves);
  const Lines registered = numbers_from(5555000000, 50);
  const Lines door_callers = numbers_from(5557000000, kRemoves);
  Lines in_log = numbers_from(5556000000, log_numbers);
  std::string log = kLog;
  for (std::size_t k = 0; k < in_log.size(); ++k) {
    log += log_line(phone_text(in_log[k]), "SAM SENDER", "OGDEN, UT", "08:00:00 01-02-2026");
    if (k % 1000 < kRemoves)
      log += log_line(phone_text(removed[k % 1000]), "RAY REMOVED", "X", "08:00:00 01-02-2026");
  }
  board.files[kLogName] = log;
  Lines before = registered;
  before.insert(before.end(), removed.begin(), removed.end());
  board.files[kRegisterName] = text(before);
  board.build(root.path());

  HeldRebuild rebuild = held_rebuild(root.path(), scratch.path());
  if (!rebuild.refusal().empty()) PLOVEN_CANNOT_CHECK(rebuild.refusal());
  // Each remove comes between two of the rebuild's batches, while the rebuild stands still with
  // the old register open; its next batch finds the new one. The log gives many more batches
  // than there are removes.
  for (int k = 0; k < kRemoves; ++k) {
    ASSERT_TRUE(rebuild.hold_between_batches())
        << "the rebuild ended before remove " << k << ": " << read_file(rebuild.launch().err_path);
    Launch remove = remove_launch(root.path(), scratch.path(), removed[k], "remove");
    finish(remove, start(remove));
    EXPECT_EQ(remove.exit_code, 0) << read_file(remove.err_path);
    // A door registers a new caller in the new register and logs the call at the log's end,
    // which the rebuild comes to later: it must find the number in that register and not append
    // it a second time.
    put_caller_on_node(root.path(), 1, door_callers[k]);
    EXPECT_EQ(run_door(root / node_directory(1)).exit_code, 100);
    // The remove and the door wrote while the rebuild stood still.
    rebuild.others_appended();
  }
  rebuild.finish();
  ASSERT_EQ(rebuild.launch().exit_code, 0) << read_file(rebuild.launch().err_path);

  // The old numbers but the removed ones, then every number of the log once.
  Lines want = registered;
  const Lines kLogCaller = {"5559876543"};
  want.insert(want.end(), kLogCaller.begin(), kLogCaller.end());
  want.insert(want.end(), in_log.begin(), in_log.end());
  want.insert(want.end(), door_callers.begin(), door_callers.end());
  const LineFile after = line_file(read_file(root / kRegisterName));
  EXPECT_TRUE(after.whole);
  EXPECT_EQ(differences(after.lines, want), "");
  EXPECT_EQ(read_file(rebuild.launch().err_path), "VORNAQ VERSION 1.1 BY ORTELLAN\n");

  // A second rebuild changes nothing: the removed numbers stay out.
  const RunResult again = run_watched(rebuild_program(), root / kRegisterDir, {});
  EXPECT_EQ(again.exit_code, 0);
  EXPECT_EQ(differences(line_file(read_file(root / kRegisterName)).lines, after.lines), "");
}

// The lines of the removal list, which grows by one with each remove.
std::size_t removals(const std::filesystem::path& root) {
  std::error_code error;
  if (!std::filesystem::exists(root / "DATA/MWORK/PLOVEN.DEL", error)) return 0;
  return line_file(read_file(root / "DATA/MWORK/PLOVEN.DEL")).lines.size();
}

// Removes one right after the other for as long as the rebuild runs: each time the rebuild has
// waited for the lock of a register that a remove replaced, the next remove may hold the lock of
// the new one already. The rebuild follows every new file, however many come in a row, and
// appends no batch to a file that no name leads to.
TEST(RegisterRemoval, BackToBackRemovesBesideTheRebuildLoseNoLine) {
  constexpr int log_numbers = 300000;
  constexpr int kHeldRemoves = 3;
  TempDir root;
  TempDir scratch;
  Board board;
  const Lines removable = numbers_from(5554000000, 1000);
  const Lines in_log = numbers_from(5556000000, log_numbers);
  std::string log;
  for (const std::string& number : in_log)
    log += log_line(phone_text(number), "SAM SENDER", "OGDEN, UT", "08:00:00 01-02-2026");
  board.files[kLogName] = log;
  board.files[kRegisterName] = text(removable);
  board.build(root.path());

  // A shell loop starts each remove the moment the one before has ended, until told to stop.
  std::string script = "for n in";
  for (const std::string& number : removable) script += " " + number;
  script +=
      "; do [ -e STOP ] && exit 0; " + sysop_program() + " remove $n >/dev/null || exit 1; done";
  HeldRebuild rebuild = held_rebuild(root.path(), scratch.path());
  if (!rebuild.refusal().empty()) PLOVEN_CANNOT_CHECK(rebuild.refusal());
  Launch loop{"/bin/sh",      root.path(),          {},
              {"-c", script}, scratch / "loop.out", scratch / "loop.err"};
  const pid_t loop_pid = start(loop);
  // The first removes come while the rebuild stands between two of its batches with the old
  // register open, one at least at each such stop; then the rebuild runs on beside the loop.
  for (int k = 0; k < kHeldRemoves; ++k) {
    ASSERT_TRUE(rebuild.hold_between_batches()) << read_file(rebuild.launch().err_path);
    const std::size_t before = removals(root.path());
    while (removals(root.path()) <= before) {
      ASSERT_FALSE(finish(loop, loop_pid, false)) << "the loop ended: " << read_file(loop.err_path);
      sched_yield();
    }
    rebuild.others_appended();
  }
  rebuild.finish();
  write_file(root / "STOP", "");
  finish(loop, loop_pid);
  ASSERT_EQ(rebuild.launch().exit_code, 0);
  EXPECT_EQ(loop.exit_code, 0) << read_file(loop.err_path);
  // Files that keep taking the register's place for all of the 5 s a lock is waited for are a
  // lock held that long: the rebuild stops and says so, and the next run appends the rest.
  const std::string said = read_file(rebuild.launch().err_path);
  if (said != "VORNAQ VERSION 1.1 BY ORTELLAN\n") {
    EXPECT_TRUE(said.starts_with("VORNAQ VERSION 1.1 BY ORTELLAN\n\nError 70 at pgm-ctr: "))
        << said;
    const RunResult again = run_watched(rebuild_program(), root / kRegisterDir, {});
    EXPECT_EQ(again.err, "VORNAQ VERSION 1.1 BY ORTELLAN\n");
  }
  // The removal list tells which went.
  const Lines gone = line_file(read_file(root / "DATA/MWORK/PLOVEN.DEL")).lines;
  ASSERT_GE(gone.size(), static_cast<std::size_t>(kHeldRemoves));
  const auto first_kept = removable.begin() + static_cast<std::ptrdiff_t>(gone.size());
  ASSERT_EQ(gone, Lines(removable.begin(), first_kept));
  Lines want(first_kept, removable.end());
  want.insert(want.end(), in_log.begin(), in_log.end());
  EXPECT_EQ(differences(line_file(read_file(root / kRegisterName)).lines, want), "");
}

}  // namespace
}  // namespace ploven
