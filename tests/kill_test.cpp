// The door killed with SIGKILL at a hundred points spread over its run while it rewrites a large
// drop file: the node always holds exactly one whole drop file under the board's own name, the
// old one or the new one, and the next run of the door works. The tracer kills the door on
// entering one of its file writes, counted, so the points stay where they are on a loaded or a
// slow machine (and under an emulator).
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "board_support.h"
#include "tracer.h"

namespace ploven {
namespace {

using namespace testing;

constexpr int kKills = kSanitized ? 40 : 100;

// The standard drop file with lines after line 19 enough to make copying it most of a run's
// file writes.
Lines large_drop() {
  Lines lines = kDrop;
  for (int i = 0; i < 1000; ++i)
    lines.push_back("LINE " + std::to_string(i) + " " + std::string(200, 'x'));
  return lines;
}

// The names of the node directory's files other than the scratch files of a rewrite.
std::set<std::string> node_files(const std::filesystem::path& node) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(node)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_directory() && !is_scratch_name(name)) names.insert(name);
  }
  return names;
}

// The door on the board at `root` under the tracer, which writes its file writes (pwrite64, how
// the programs write to files) to `trace` and, with `kill_at` above 0, kills it on entering
// write number `kill_at`.
RunResult run_door_traced(const std::filesystem::path& root, int kill_at,
                          const std::string& trace = "/dev/null") {
  std::vector<std::string> words = {"-f", "-qq", "-o", trace, "-e", "trace=?pwrite64"};
  if (kill_at > 0) {
    words.push_back("-e");
    words.push_back("inject=?pwrite64:signal=KILL:when=" + std::to_string(kill_at));
  }
  words.push_back("--");
  // A command that runs the door (an emulator) goes after the tracer, which follows it.
  for (const std::string& word : command_words(door_program(), {})) words.push_back(word);
  std::vector<std::string> environment = {"TASK=1"};
  if (kSanitized) environment.push_back("ASAN_OPTIONS=detect_leaks=0");  // no leak check traced
  Launch launch{tracer().path, root, environment, words};
  launch.run_under = false;
  return run_watched(launch);
}

// How many lines of the trace record a call.
int calls_in(const std::string& trace) {
  std::istringstream lines(trace);
  int calls = 0;
  for (std::string line; std::getline(lines, line);) calls += line.find("pwrite64(") != line.npos;
  return calls;
}

// The parameter is the host name of the drop file, as the board wrote it.
class DropFileUnderKill : public ::testing::TestWithParam<std::string> {};

TEST_P(DropFileUnderKill, StaysWholeAndTheNextRunWorks) {
  if (!tracer().refusal.empty()) PLOVEN_CANNOT_CHECK(tracer().refusal);
  const std::string host_name = GetParam();
  const std::string drop_name = "NODE1/" + host_name;
  const Lines lines = large_drop();
  const std::string old_drop = text(lines);
  const std::string new_drop = rewritten("40", lines);
  TempDir root;
  TempDir scratch;
  Board board;
  board.files.erase(kDropName);
  board.files[drop_name] = old_drop;
  board.build(root.path());
  const auto reset = [&] {
    write_file(root / kRegisterName, kRegister);
    write_file(root / kLogName, kLog);
    write_file(root / drop_name, old_drop);
  };

  // The kills are spread evenly over the file writes of a whole run and a little beyond.
  reset();
  const RunResult counted = run_door_traced(root.path(), 0, scratch / "trace");
  ASSERT_EQ(counted.exit_code, 100) << counted.err;
  ASSERT_EQ(read_file(root / drop_name), new_drop);
  const int writes = calls_in(read_file(scratch / "trace"));
  ASSERT_GT(writes, 1000) << "the rewrite's lines are not among the counted writes";

  int mid_rewrite = 0;  // kills that left the temporary file
  int new_drop_at_kill = 0;
  int ran_to_its_end = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    const int kill_at =
        1 + static_cast<int>(static_cast<long long>(writes) * 11 / 10 * kill / kKills);
    SCOPED_TRACE("kill at write " + std::to_string(kill_at) + " of " + std::to_string(writes));
    reset();
    const RunResult killed = run_door_traced(root.path(), kill_at);
    if (killed.exit_code == 100) {
      ++ran_to_its_end;
    } else {
      ASSERT_EQ(killed.signal, SIGKILL) << "exit code " << killed.exit_code << ": " << killed.err;
    }

    std::set<std::string> names = node_files(root.path() / "NODE1");
    const std::size_t left = scratch_files(root.path() / "NODE1").size();
    if (left > 0) ++mid_rewrite;
    ASSERT_LE(left, 1u) << "the scratch files of killed runs pile up";
    ASSERT_EQ(names, std::set<std::string>{host_name});
    const std::string drop = read_file(root / drop_name);
    ASSERT_TRUE(drop == old_drop || drop == new_drop)
        << "a drop file of " << drop.size() << " bytes, neither the old nor the new";
    if (drop == new_drop) ++new_drop_at_kill;

    // A killed door registered the caller or did not; either way the next run ends normally.
    const RunResult next = run_door(root.path());
    ASSERT_EQ(next.signal, 0);
    ASSERT_TRUE(next.exit_code == 100 || next.exit_code == 90) << "exit code " << next.exit_code;
    ASSERT_EQ(next.err, "");
    ASSERT_EQ(read_file(root / drop_name), next.exit_code == 100 ? new_drop : drop);
    names = node_files(root.path() / "NODE1");
    ASSERT_EQ(names, std::set<std::string>{host_name});
    // A run that rewrote the drop file removed what the killed one left behind.
    if (next.exit_code == 100) {
      ASSERT_EQ(scratch_files(root.path() / "NODE1"), std::vector<std::string>{});
    }
  }
  std::cout << kKills << " kills of a door rewriting " << host_name << " ("
            << old_drop.size() / 1024 << " KiB, a run of " << writes
            << " file writes): " << kKills - mid_rewrite - new_drop_at_kill
            << " before the rewrite, " << mid_rewrite << " during it, " << new_drop_at_kill
            << " after the new drop file was in place (" << ran_to_its_end
            << " of them after the door had ended)\n";
  EXPECT_GT(mid_rewrite, kKills / 2) << "few kills came in the middle of a rewrite";
  EXPECT_GT(ran_to_its_end, 0) << "no run went past the last kill point";
}

INSTANTIATE_TEST_SUITE_P(DropFileNames, DropFileUnderKill,
                         ::testing::Values("DOOR.SYS", "door.sys"), [](const auto& info) {
                           return info.param == "DOOR.SYS" ? std::string("capitals")
                                                           : std::string("lower_case");
                         });

}  // namespace
}  // namespace ploven
