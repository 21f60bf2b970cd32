// Load: many doors at once on as many nodes, round after round, sharing one register and one call
// log; and the rebuild tool appending to the same register while they run. No line is lost,
// broken or doubled. And the rebuild tool held at a line that a door is still writing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "board_support.h"
#include "lock_probes.h"
#include "support/channels/cut_line.h"
#include "support/channels/textfile.h"
#include "support/run/process_frame.h"

namespace ploven {
namespace {

using namespace testing;

enum class Kind { fresh, known, shared };

// A load: how many doors go at once in how many rounds, which callers they get, and whether
// vornaq rebuilds the register from the call log in every round, at the same time as the doors,
// starting from a log that holds numbers the register lacks.
struct Load {
  std::string name;
  int nodes;
  int rounds;
  // In every third round the nodes up to this one get one new number, all of them the same
  // (100 for every door whose scan comes before the first append, 90 for the others).
  int sharing_nodes;
  // From round 1 on, a node for which (node + round) divides by this gets the number it
  // registered in round 0 (exit 90).
  int known_every;
  bool rebuild;
};

void PrintTo(const Load& load, std::ostream* out) { *out << load.name; }

// The caller of a node in a round: every node a new number in round 0 (exit 100); later, some
// nodes a number they registered in round 0, and in every third round some nodes one new number.
std::pair<Kind, std::string> caller_of(const Load& load, int round, int node) {
  if (round % 3 == 2 && node <= load.sharing_nodes) return {Kind::shared, number_of(round, 99)};
  if (round > 0 && (node + round) % load.known_every == 0) return {Kind::known, number_of(0, node)};
  return {Kind::fresh, number_of(round, node)};
}

// Call-log lines of earlier calls whose numbers a lost register no longer holds.
std::string old_calls(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) {
    lines += log_line(phone_text("444" + std::to_string(1000000 + i)), "OLD CALLER", "OLDTOWN",
                      "08:00:00 01-02-2026");
  }
  return lines;
}

class Stress : public ::testing::TestWithParam<Load> {};

TEST_P(Stress, EveryLineWholeAndEveryNumberRegistered) {
  const Load& load = GetParam();
  TempDir root;
  TempDir scratch;
  const std::string board = root.path().string();
  const std::string seed = load.rebuild ? old_calls(3000) : "";
  write_file(root / kRegisterName, kRegister);
  write_file(root / kLogName, kLog + seed);
  write_file(root / kRebuildConfigName, text({"-", "-", board + "/" + kLogName}));

  std::vector<std::string> registered = line_file(kRegister).lines;  // as it must be at the end
  for (const std::string& line : line_file(seed).lines) registered.push_back(key_of(line));
  std::vector<std::string> logged;  // masked call-log lines the doors must have added
  int runs_verified = 0;
  int rebuilds = 0;
  for (int round = 0; round < load.rounds; ++round) {
    std::vector<Launch> launches;
    std::vector<std::pair<Kind, std::string>> callers;
    std::vector<std::string> drops;
    for (int node = 1; node <= load.nodes; ++node) {
      const auto caller = caller_of(load, round, node);
      const std::string drop = put_caller_on_node(root.path(), node, caller.second);
      const std::string run = std::to_string(round) + "-" + std::to_string(node);
      launches.push_back({door_program(),
                          root.path() / node_directory(node),
                          {"TASK=" + std::to_string(node)},
                          {},
                          scratch / (run + ".out"),
                          scratch / (run + ".err")});
      callers.push_back(caller);
      drops.push_back(drop);
    }

    // The doors go at once; vornaq runs again and again, one run after the other, until the last
    // of them has ended.
    const std::vector<pid_t> doors = start_together(launches);
    std::vector<bool> ended(load.nodes, false);
    const auto all_ended = [&] {
      for (int i = 0; i < load.nodes; ++i)
        ended[i] = ended[i] || finish(launches[i], doors[i], false);
      return std::find(ended.begin(), ended.end(), false) == ended.end();
    };
    while (load.rebuild && !all_ended()) {
      const RunResult run = run_watched(rebuild_program(), root.path() / kRegisterDir, {});
      ++rebuilds;
      EXPECT_EQ(run.exit_code, 0);
      EXPECT_EQ(run.err, kVornaqBanner) << "round " << round;
    }
    for (int i = 0; i < load.nodes; ++i)
      if (!ended[i]) finish(launches[i], doors[i]);

    int shared_verified = 0;
    for (int i = 0; i < load.nodes; ++i) {
      SCOPED_TRACE("round " + std::to_string(round) + ", node " + std::to_string(i + 1));
      const Launch& run = launches[i];
      const auto& [kind, number] = callers[i];
      ASSERT_EQ(run.signal, 0);
      switch (kind) {
        case Kind::fresh:
          EXPECT_EQ(run.exit_code, 100);
          break;
        case Kind::known:
          EXPECT_EQ(run.exit_code, 90);
          break;
        case Kind::shared:
          EXPECT_TRUE(run.exit_code == 90 || run.exit_code == 100) << run.exit_code;
          break;
      }
      EXPECT_EQ(read_file(run.out_path), "");
      EXPECT_EQ(read_file(run.err_path), "");
      const std::string drop = read_file(run.directory / "DOOR.SYS");
      if (run.exit_code == 100) {
        ++runs_verified;
        if (kind == Kind::shared) ++shared_verified;
        registered.push_back(number);
        logged.push_back(node_log_line(i + 1, number));
        EXPECT_EQ(drop, rewritten("40", line_file(drops[i]).lines));
      } else {
        EXPECT_EQ(drop, drops[i]);
      }
    }
    if (round % 3 == 2) {
      EXPECT_GE(shared_verified, 1) << "round " << round;
    }
  }

  // Every line whole and the old ones kept in front; the register holds each number once for
  // every door that verified it and each number vornaq found missing once; the call log one line
  // for each verified caller.
  const std::string register_bytes = read_file(root / kRegisterName);
  const std::string log_bytes = read_file(root / kLogName);
  ASSERT_EQ(register_bytes.substr(0, kRegister.size()), kRegister);
  ASSERT_EQ(log_bytes.substr(0, kLog.size() + seed.size()), kLog + seed);
  const LineFile register_now = line_file(register_bytes);
  const LineFile log_now = line_file(log_bytes);
  EXPECT_TRUE(register_now.whole);
  EXPECT_TRUE(log_now.whole);
  std::vector<std::string> register_lines = register_now.lines;
  std::sort(register_lines.begin(), register_lines.end());
  std::sort(registered.begin(), registered.end());
  std::vector<std::string> extra, missing;
  std::set_difference(register_lines.begin(), register_lines.end(), registered.begin(),
                      registered.end(), std::back_inserter(extra));
  std::set_difference(registered.begin(), registered.end(), register_lines.begin(),
                      register_lines.end(), std::back_inserter(missing));
  EXPECT_EQ(extra, std::vector<std::string>{}) << "register lines that no run explains";
  EXPECT_EQ(missing, std::vector<std::string>{}) << "numbers the register lacks";
  const std::size_t old_lines = line_file(kLog + seed).lines.size();
  ASSERT_GE(log_now.lines.size(), old_lines);
  std::vector<std::string> log_lines;
  for (std::size_t i = old_lines; i < log_now.lines.size(); ++i) {
    EXPECT_TRUE(is_log_line(log_now.lines[i])) << ::testing::PrintToString(log_now.lines[i]);
    log_lines.push_back(mask_clocks(log_now.lines[i] + "\r\n", logged.front()));
  }
  std::sort(log_lines.begin(), log_lines.end());
  std::sort(logged.begin(), logged.end());
  EXPECT_EQ(log_lines, logged);
  for (const std::string& line : log_now.lines) {
    EXPECT_TRUE(std::binary_search(register_lines.begin(), register_lines.end(), key_of(line)))
        << "the key of " << ::testing::PrintToString(line) << " is not registered";
  }
  std::cout << load.rounds << " rounds of " << load.nodes << " doors";
  if (load.rebuild) std::cout << " and " << rebuilds << " runs of vornaq";
  std::cout << ": " << runs_verified << " callers verified, " << register_now.lines.size()
            << " register lines, " << log_now.lines.size() << " call-log lines\n";
}

// A few rounds of twelve doors, every node sharing in the sharing rounds: quick enough for the
// scenario runs under valgrind and against the Windows build. Then the long loads.
const Load kLoads[] = {
    {"twelve_doors_six_rounds", 12, 6, 12, 3, false},
    {"doors", 16, 30, 8, 4, false},
    {"doors_and_rebuild", 16, 30, 8, 4, true},
};

INSTANTIATE_TEST_SUITE_P(Runs, Stress, ::testing::ValuesIn(kLoads),
                         [](const auto& info) { return info.param.name; });

// A pipe whose ends close with it.
struct Pipe {
  int ends[2] = {-1, -1};
  Pipe() {
    if (::pipe2(ends, O_CLOEXEC) != 0) ends[0] = ends[1] = -1;
  }
  ~Pipe() {
    for (int& end : ends) close_end(end);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  static void close_end(int& end) {
    if (end >= 0) ::close(end);
    end = -1;
  }
  bool send() const { return ::write(ends[1], "x", 1) == 1; }
  bool receive() const {
    char byte;
    return ::read(ends[0], &byte, 1) == 1;
  }
};

// A door that writes its call-log line in parts under the log's lock, as a door of another make
// may. Before it, the number goes to the register, as the door puts it there. Channel 3 takes the
// log's lock and holds it until its close; the library's channel writes a line in one write at
// its end_line, so the parts go in through another descriptor of the log meanwhile. The first
// part ends at `cut`; then the writer says so on `written` and writes the rest when `go` comes.
[[noreturn]] void log_call_in_parts(const std::filesystem::path& board, const std::string& number,
                                    const std::string& line, std::size_t cut, Pipe& written,
                                    Pipe& go) {
  Pipe::close_end(written.ends[0]);
  Pipe::close_end(go.ends[1]);
  reset_process_frame();
  open_append(3, (board / kRegisterName).string());
  write_text(3, number);
  end_line(3);
  close_channel(3);
  open_append(3, (board / kLogName).string());
  const int log = ::open((board / kLogName).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  const auto put = [&](std::string_view bytes) {
    return ::write(log, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  };
  if (log < 0 || !put(std::string_view(line).substr(0, cut)) || !written.send()) std::_Exit(1);
  go.receive();
  if (!put(std::string_view(line).substr(cut))) std::_Exit(1);
  ::close(log);
  close_channel(3);
  std::_Exit(0);
}

// vornaq meets the line that a door is still writing at the log's end; it waits for the log's
// lock, which holds off the door's appends, and reads the line whole once the door has ended it:
// no piece of it goes to the register. The door is held with its line cut at each of the points
// below until vornaq is seen to wait. A line ended by its CR LF is not among them: vornaq takes
// it as read and waits for nothing, and it is whole; nor is a line not begun, which is none.
TEST(StressRebuild, WaitsForTheRestOfALineADoorIsStillWriting) {
  struct Cut {
    std::string name;
    std::size_t (*at)(const std::string& line);
  };
  const Cut cuts[] = {
      {"inside_the_number", [](const std::string& line) { return line.find('-') + 2; }},
      {"after_the_number", [](const std::string& line) { return line.find(" \001 "); }},
      {"inside_the_name", [](const std::string& line) { return line.find("WRITER") + 3; }},
      {"before_the_cr", [](const std::string& line) { return line.size() - kCrLf.size(); }},
      {"between_cr_and_lf", [](const std::string& line) { return line.size() - 1; }},
  };
  const std::string seed = old_calls(20);
  for (std::size_t k = 0; k < std::size(cuts); ++k) {
    const Cut& c = cuts[k];
    SCOPED_TRACE(c.name);
    TempDir root;
    TempDir scratch;
    write_file(root / kRegisterName, kRegister);
    write_file(root / kLogName, kLog + seed);
    write_file(root / kRebuildConfigName, text({"-", "-", root.path().string() + "/" + kLogName}));
    const std::string number = "333" + std::to_string(1000000 + k);
    const std::string line = log_line(phone_text(number), "WRITER", "TOWN", "08:00:00 01-02-2026");
    const std::size_t cut = c.at(line);
    ASSERT_LT(cut, line.size());
    // At a size that is a multiple of the boundary the piece would be a cut line, which the
    // readers leave out (cut_line.h), and vornaq would not wait for it.
    ASSERT_NE((kLog.size() + seed.size() + cut) % cut_line_boundary, 0u);
    const std::filesystem::path log_path = std::filesystem::canonical(root / kLogName);

    Pipe written, go;
    ASSERT_GE(written.ends[0], 0);
    ASSERT_GE(go.ends[0], 0);
    const pid_t writer = ::fork();
    if (writer == 0) log_call_in_parts(root.path(), number, line, cut, written, go);
    ASSERT_GT(writer, 0);
    Pipe::close_end(written.ends[1]);
    Pipe::close_end(go.ends[0]);
    ASSERT_TRUE(written.receive()) << "the writer ended before its first part";

    Launch rebuild{rebuild_program(),      root / kRegisterDir,   {}, {},
                   scratch / "vornaq.out", scratch / "vornaq.err"};
    const pid_t rebuilding = start(rebuild);
    bool waited = false;
    while (!(waited = stands_in_lock_wait(rebuilding, log_path)) &&
           !finish(rebuild, rebuilding, false))
      std::this_thread::yield();
    EXPECT_TRUE(waited) << "vornaq ended without waiting for the log's lock: "
                        << read_file(rebuild.err_path);
    go.send();
    Pipe::close_end(go.ends[1]);
    if (waited) finish(rebuild, rebuilding);
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(rebuild.exit_code, 0);
    EXPECT_EQ(read_file(rebuild.err_path), kVornaqBanner);

    // The log holds the writer's line whole; the register its own lines, each number vornaq found
    // missing once and the writer's number once: none of a piece of a line.
    EXPECT_EQ(read_file(root / kLogName), kLog + seed + line);
    std::vector<std::string> want = line_file(kRegister).lines;
    for (const std::string& old_line : line_file(seed).lines) want.push_back(key_of(old_line));
    want.push_back(number);
    const LineFile register_now = line_file(read_file(root / kRegisterName));
    EXPECT_TRUE(register_now.whole);
    std::vector<std::string> lines = register_now.lines;
    std::sort(lines.begin(), lines.end());
    std::sort(want.begin(), want.end());
    std::vector<std::string> extra;
    std::set_difference(lines.begin(), lines.end(), want.begin(), want.end(),
                        std::back_inserter(extra));
    EXPECT_EQ(extra, std::vector<std::string>{}) << "register lines made of pieces of log lines";
    EXPECT_EQ(lines, want);
  }
}

}  // namespace
}  // namespace ploven
