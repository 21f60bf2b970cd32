// ploven remove killed at each of its calls that write, rename, remove, sync, lock or open a file,
// for every such call of a run in turn. The tracer stops it on entering the call, before the call
// is made. After the kill the register is the old one or the new one, whole; the number is gone
// from the register and listed, or neither, as the rebuild reads the list; nothing else has
// changed but a scratch file of its own; and the next remove finishes the removal and sweeps that
// scratch file.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "board_support.h"
#include "tracer.h"

namespace ploven {
namespace {

using namespace testing;
using ::testing::PrintToString;

std::string sysop_program() { return program_under_test("PLOVEN_PLOVEN", PLOVEN_PATH); }

// The calls a run is killed at. A call that this host's tracer does not know occurs 0 times.
const std::vector<std::string> kCalls = {
    "write",    "writev",    "pwrite64", "pwritev",   "pwritev2", "rename",
    "renameat", "renameat2", "link",     "linkat",    "unlink",   "unlinkat",
    "fsync",    "fdatasync", "fcntl",    "ftruncate", "openat"};

const std::string kRemovalListName = "DATA/MWORK/PLOVEN.DEL";
const std::vector<std::string> kRemove = {"remove", "555-123-4567"};
const std::string kOldRegister = "5559876543\r\n5551234567\r\n5550001111\r\n5551234567\r\n";
const std::string kNewRegister = kRegister;
const std::string kListed = "5551234567\r\n";
// Listed before the register is replaced, the mark cut off afterwards.
const std::string kPending = "5551234567\r\n?pending\r\n";

Board removal_board() {
  Board board;
  board.files[kRegisterName] = kOldRegister;
  // The removed caller's call, which a rebuild puts back unless the list holds the number.
  board.files[kLogName] = kLog + kNewLogLine;
  // A scratch file of a remove killed before, which this one sweeps.
  board.files["DATA/MWORK/PLOV0F0.TMP"] = "5559876543\r\n";
  return board;
}

bool owned(const std::string& name) {
  const std::filesystem::path path(name);
  return name == kRegisterName || name == kRemovalListName ||
         (path.parent_path() == kRegisterDir && is_scratch_name(path.filename().string()));
}

// What is wrong with the board after a kill and after the next remove; empty when nothing is.
std::vector<std::string> check_board(const std::filesystem::path& root, const Tree& before) {
  std::vector<std::string> problems;
  const auto expect = [&](bool ok, const std::string& problem) {
    if (!ok) problems.push_back(problem);
  };
  const Tree killed = tree_of(root);
  std::vector<std::string> others;
  for (const auto& [name, bytes] : killed) {
    const auto old = before.find(name);
    if ((old == before.end() || old->second != bytes) && !owned(name)) others.push_back(name);
  }
  for (const auto& entry : before)
    if (!killed.contains(entry.first) && !owned(entry.first)) others.push_back(entry.first);
  expect(others.empty(), "after the kill, files it does not own changed: " + PrintToString(others));
  const std::string register_bytes = killed.contains(kRegisterName) ? killed.at(kRegisterName) : "";
  expect(register_bytes == kOldRegister || register_bytes == kNewRegister,
         "after the kill, the register is " + PrintToString(register_bytes));
  // The list is made, empty, before the number goes on it, pending, in one write.
  const std::string list_bytes =
      killed.contains(kRemovalListName) ? killed.at(kRemovalListName) : "";
  expect(list_bytes.empty() || list_bytes == kPending || list_bytes == kListed,
         "after the kill, the removal list is " + PrintToString(list_bytes));
  expect(register_bytes != kNewRegister || !list_bytes.empty(),
         "after the kill, the number is out of the register but not on the removal list");
  expect(register_bytes != kOldRegister || list_bytes != kListed,
         "after the kill, the number is on the removal list but still in the register");
  // The rebuild reads the list as it was left: it puts nothing back, and undoes no removal.
  const RunResult rebuilt = run_watched(rebuild_program(), root / kRegisterDir, {});
  expect(rebuilt.exit_code == 0 && rebuilt.err == kVornaqBanner,
         "the rebuild after the kill said " + PrintToString(rebuilt.err));
  expect(read_file(root / kRegisterName) == register_bytes,
         "the rebuild after the kill left the register " +
             PrintToString(read_file(root / kRegisterName)));

  const RunResult next = run_watched(sysop_program(), root, {}, kRemove);
  const bool was_removed = register_bytes == kNewRegister;
  expect(next.signal == 0 && next.exit_code == (was_removed ? 1 : 0),
         "the next remove ended with exit code " + std::to_string(next.exit_code) + ", signal " +
             std::to_string(next.signal) + ", saying " + PrintToString(next.err));
  expect(
      read_file(root / kRegisterName) == kNewRegister,
      "after the next remove, the register is " + PrintToString(read_file(root / kRegisterName)));
  expect(read_file(root / kRemovalListName) == kListed,
         "after the next remove, the removal list is " +
             PrintToString(read_file(root / kRemovalListName)));
  const std::vector<std::string> left = scratch_files(root / kRegisterDir);
  expect(left.empty(), "after the next remove, scratch files are left: " + PrintToString(left));
  // The board's user can still append to the register the remove left.
  put_caller_on_node(root, 1, "5553334444");
  expect(run_door(root / node_directory(1)).exit_code == 100,
         "after the next remove, a door does not register a new caller");
  return problems;
}

class RemoveKilledAtEachCall : public ::testing::TestWithParam<std::string> {};

TEST_P(RemoveKilledAtEachCall, LeavesTheOldOrTheNewRegisterAndTheNextRemoveFinishes) {
  if (const std::string why = call_count_refusal(); !why.empty()) PLOVEN_CANNOT_CHECK(why);
  const std::string& call = GetParam();
  const Board board = removal_board();
  CallCount undisturbed;
  {
    TempDir root;
    TempDir scratch;
    board.build(root.path());
    const RunResult run =
        run_traced(sysop_program(), kRemove, root.path(), call, 0, scratch / "trace", true);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    ASSERT_EQ(read_file(root / kRegisterName), kNewRegister);
    undisturbed = count_calls(read_file(scratch / "trace"), call);
    ASSERT_GT(undisturbed.opens, 0) << "the tracer saw no open";
  }
  std::map<int, std::vector<std::string>> failed;
  for (int kill_at = 1; kill_at <= undisturbed.calls; ++kill_at) {
    TempDir root;
    board.build(root.path());
    const Tree before = tree_of(root.path());
    const RunResult killed = run_traced(sysop_program(), kRemove, root.path(), call, kill_at);
    if (killed.signal != SIGKILL) {
      failed[kill_at] = {"it was not killed (exit code " + std::to_string(killed.exit_code) +
                         "); the tracer said: " + PrintToString(killed.err)};
      continue;
    }
    if (std::vector<std::string> problems = check_board(root.path(), before); !problems.empty())
      failed[kill_at] = std::move(problems);
  }
  std::cout << "remove: " << undisturbed.calls << " kill points at " << call << ", "
            << failed.size() << " of them failed\n";
  for (const auto& [kill_at, problems] : failed) {
    std::string message = "killed on entering " + call + " call " + std::to_string(kill_at) +
                          " of " + std::to_string(undisturbed.calls) + ":";
    for (const std::string& problem : problems) message += "\n  " + problem;
    ADD_FAILURE() << message;
  }
}

INSTANTIATE_TEST_SUITE_P(Calls, RemoveKilledAtEachCall, ::testing::ValuesIn(kCalls),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace ploven
