// The door killed with SIGKILL at random moments while it rewrites a drop file of a few
// megabytes: the node always holds exactly one whole drop file under the board's own name, the
// old one or the new one, and the next run of the door works.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "board_support.h"

namespace ploven {
namespace {

using namespace testing;
using std::chrono::microseconds;
using std::chrono::steady_clock;

constexpr int kKills = kSanitized ? 40 : 100;

// The standard drop file with lines after line 19 enough to make copying it most of a run.
Lines large_drop() {
  Lines lines = kDrop;
  for (int i = 0; i < 12000; ++i)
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

// The parameter is the host name of the drop file, as the board wrote it.
class DropFileUnderKill : public ::testing::TestWithParam<std::string> {};

TEST_P(DropFileUnderKill, StaysWholeAndTheNextRunWorks) {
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

  // The kills are spread over the time of a whole run and a little beyond.
  steady_clock::duration run_time{};
  for (int i = 0; i < 3; ++i) {
    reset();
    const auto started = steady_clock::now();
    const RunResult run = run_door(root.path());
    run_time = std::max(run_time, steady_clock::now() - started);
    ASSERT_EQ(run.exit_code, 100);
    ASSERT_EQ(read_file(root / drop_name), new_drop);
  }
  const auto seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<long long> delay(
      0, std::chrono::duration_cast<microseconds>(run_time).count() * 11 / 10);

  int mid_rewrite = 0;  // kills that left the temporary file
  int new_drop_at_kill = 0;
  int ran_to_its_end = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    reset();
    Launch launch{door_program(), root.path(), {"TASK=1"}, {}, scratch / "out", scratch / "err"};
    const pid_t pid = start(launch);
    std::this_thread::sleep_for(microseconds(delay(random)));
    ::kill(pid, SIGKILL);
    finish(launch, pid);
    if (launch.exit_code == 100) {
      ++ran_to_its_end;
    } else {
      ASSERT_EQ(launch.signal, SIGKILL) << "exit code " << launch.exit_code;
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
            << old_drop.size() / 1024 << " KiB, a run of "
            << std::chrono::duration_cast<std::chrono::milliseconds>(run_time).count()
            << " ms): " << kKills - mid_rewrite - new_drop_at_kill << " before the rewrite, "
            << mid_rewrite << " during it, " << new_drop_at_kill
            << " after the new drop file was in place (" << ran_to_its_end
            << " of them after the door had ended)\n";
  EXPECT_GT(mid_rewrite, 0) << "no kill came in the middle of a rewrite";
}

INSTANTIATE_TEST_SUITE_P(DropFileNames, DropFileUnderKill,
                         ::testing::Values("DOOR.SYS", "door.sys"), [](const auto& info) {
                           return info.param == "DOOR.SYS" ? std::string("capitals")
                                                           : std::string("lower_case");
                         });

}  // namespace
}  // namespace ploven
