// Sixteen nodes sharing one register and one call log, round after round a new caller on every
// node, with the rebuild tool running beside the doors; most of the programs are killed with
// SIGKILL at a random moment of their run. No register or call-log line is ever joined to
// another or left without its line end, and every drop file is the old or the new one. A kill
// may cut a write short at a page boundary: the start of the killed program's line may then
// stand at the file's end, where no reader takes it and the next append cuts it off.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "board_support.h"

namespace ploven {
namespace {

using namespace testing;
using std::chrono::microseconds;
using std::chrono::steady_clock;
using ::testing::PrintToString;

constexpr int kNodes = 16;
constexpr int kRounds = kSanitized ? 100 : 500;
constexpr int kUndisturbedRounds = 3;  // the first rounds, which time a round
constexpr double kKilledShare = 0.75;  // of the programs of a later round

// `bytes` without the cut line that a killed writer may leave at the end: an unended last line
// after a CR LF at an offset that is a multiple of 4096 which `starts_a_line` takes for the start
// of a line that some run writes, CR LF included.
std::string_view without_cut_line(std::string_view bytes,
                                  const std::function<bool(std::string_view)>& starts_a_line) {
  if (bytes.empty() || bytes.size() % 4096 != 0 || bytes.ends_with(kCrLf)) return bytes;
  const std::size_t last_end = bytes.rfind(kCrLf);
  if (last_end == std::string_view::npos) return bytes;  // never cut without a whole line
  const std::size_t start = last_end + kCrLf.size();
  return starts_a_line(bytes.substr(start)) ? bytes.substr(0, start) : bytes;
}

// One program of a round, and when to kill it, counted from the start of the round.
struct ProgramRun {
  Launch launch;
  pid_t pid = 0;
  std::optional<microseconds> kill_at;
};

TEST(RandomKillsOnSixteenNodes, NoLineJoinedAndEveryDropFileOldOrNew) {
  TempDir root;
  TempDir scratch;
  write_file(root / kRegisterName, kRegister);
  write_file(root / kLogName, kLog);
  write_file(root / kRebuildConfigName, text({"-", "-", root.path().string() + "/" + kLogName}));

  // The register lines and call-log lines that some run may write: each caller's number, and
  // its line by the telephone field it starts with.
  const std::vector<std::string> old_log = line_file(kLog).lines;
  std::set<std::string> numbers;
  for (const std::string& line : line_file(kRegister).lines) numbers.insert(line);
  std::map<std::string, std::string> log_lines;
  const auto known_number = [&](std::string_view line) {
    return numbers.contains(std::string(line));
  };
  const auto known_log_line = [&](std::string_view line) {
    if (std::find(old_log.begin(), old_log.end(), line) != old_log.end()) return true;
    const auto expected = log_lines.find(std::string(line.substr(0, 12)));
    return expected != log_lines.end() && mask_clocks(std::string(line) + std::string(kCrLf),
                                                      expected->second) == expected->second;
  };
  // The starts of the lines a run writes, for a cut line: a number's, or a log line's up to its
  // clock, or with the clock and what follows it when the cut comes after the clock.
  const auto starts_a_number_line = [&](std::string_view cut) {
    return std::any_of(numbers.begin(), numbers.end(), [&](const std::string& number) {
      return (number + std::string(kCrLf)).starts_with(cut);
    });
  };
  const auto starts_a_log_line = [&](std::string_view cut) {
    return std::any_of(log_lines.begin(), log_lines.end(), [&](const auto& entry) {
      const std::string& line = entry.second;
      const std::size_t clock = line.find(kClock);
      if (cut.size() <= clock) return line.starts_with(cut);
      if (!line.starts_with(cut.substr(0, clock))) return false;
      // A cut inside the clock (at most "HH:MM:SS MM-DD-YYYY") leaves a piece of one.
      return cut.size() < clock + 19 || line.starts_with(mask_clocks(cut, line));
    });
  };

  const auto seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::bernoulli_distribution killed(kKilledShare);
  microseconds round_time{};
  int doors = 0, doors_killed = 0, rebuilds = 0, rebuilds_killed = 0;
  int cut_lines = 0;  // rounds that ended with a cut line in the register or the call log
  const auto started = steady_clock::now();

  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<ProgramRun> runs;
    std::vector<std::string> drops;
    std::uniform_int_distribution<long long> moment(0, round_time.count());
    const auto kill_time = [&]() -> std::optional<microseconds> {
      if (round < kUndisturbedRounds || !killed(random)) return std::nullopt;
      return microseconds(moment(random));
    };
    for (int node = 1; node <= kNodes; ++node) {
      const std::string number = number_of(round, node);
      numbers.insert(number);
      log_lines[phone_text(number)] = node_log_line(node, number);
      drops.push_back(put_caller_on_node(root.path(), node, number));
      const std::string name = std::to_string(node);
      runs.push_back({{door_program(),
                       root.path() / node_directory(node),
                       {"TASK=" + name},
                       {},
                       scratch / (name + ".out"),
                       scratch / (name + ".err")},
                      0,
                      kill_time()});
    }
    runs.push_back({{rebuild_program(),
                     root.path() / kRegisterDir,
                     {},
                     {},
                     scratch / "vornaq.out",
                     scratch / "vornaq.err"},
                    0,
                    kill_time()});

    // All go at once; each kill comes at its moment, before any of them is waited for.
    int gate[2];
    ASSERT_EQ(::pipe2(gate, O_CLOEXEC), 0);
    for (ProgramRun& run : runs) run.pid = start(run.launch, gate);
    ::close(gate[0]);
    ::close(gate[1]);
    const auto round_start = steady_clock::now();
    std::vector<ProgramRun*> to_kill;
    for (ProgramRun& run : runs)
      if (run.kill_at) to_kill.push_back(&run);
    std::sort(to_kill.begin(), to_kill.end(),
              [](const ProgramRun* a, const ProgramRun* b) { return *a->kill_at < *b->kill_at; });
    for (ProgramRun* run : to_kill) {
      std::this_thread::sleep_until(round_start + *run->kill_at);
      ::kill(run->pid, SIGKILL);
    }
    for (ProgramRun& run : runs) finish(run.launch, run.pid);
    if (round < kUndisturbedRounds) {
      round_time = std::max(
          round_time, std::chrono::duration_cast<microseconds>(steady_clock::now() - round_start));
    }

    for (int node = 1; node <= kNodes; ++node) {
      SCOPED_TRACE("node " + std::to_string(node));
      const Launch& door = runs[node - 1].launch;
      ++doors;
      if (door.signal == SIGKILL) {
        ++doors_killed;
      } else {
        ASSERT_EQ(door.signal, 0);
        EXPECT_EQ(door.exit_code, 100);
        EXPECT_EQ(read_file(door.err_path), "");
      }
      const std::string drop = read_file(door.directory / "DOOR.SYS");
      const std::string& old_drop = drops[node - 1];
      ASSERT_TRUE(drop == old_drop || drop == rewritten("40", line_file(old_drop).lines))
          << "DOOR.SYS is neither the old nor the new drop file: " << PrintToString(drop);
    }
    const Launch& rebuild = runs.back().launch;
    ++rebuilds;
    if (rebuild.signal == SIGKILL) {
      ++rebuilds_killed;
    } else {
      ASSERT_EQ(rebuild.signal, 0);
      EXPECT_EQ(rebuild.exit_code, 0) << read_file(rebuild.err_path);
    }

    // Every writer of this round has ended: whatever they left is there to stay.
    const std::string register_bytes = read_file(root / kRegisterName);
    const auto register_fault = line_fault(
        kRegisterName, without_cut_line(register_bytes, starts_a_number_line), known_number);
    ASSERT_FALSE(register_fault.has_value()) << *register_fault;
    const std::string log_bytes = read_file(root / kLogName);
    const auto log_fault =
        line_fault(kLogName, without_cut_line(log_bytes, starts_a_log_line), known_log_line);
    ASSERT_FALSE(log_fault.has_value()) << *log_fault;
    cut_lines += register_bytes.size() % 4096 == 0 && !register_bytes.ends_with(kCrLf);
    cut_lines += log_bytes.size() % 4096 == 0 && !log_bytes.ends_with(kCrLf);
  }
  std::cout << kRounds << " rounds on " << kNodes << " nodes (a round of " << round_time.count()
            << " us undisturbed): " << doors << " door runs, " << doors_killed << " killed; "
            << rebuilds << " rebuild runs, " << rebuilds_killed << " killed; " << cut_lines
            << " cut lines left at a file's end; "
            << std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now() - started)
                   .count()
            << " ms\n";
}

}  // namespace
}  // namespace ploven
