// The board wrappers of examples/boards end to end, each on a board tree laid out as that board
// lays it out (the drop file's directory, name case and line ends), with the nodes'
// configuration made by make-nodes.sh: the door's exit code acted on, the line the caller sees,
// the drop file rewritten in its own form, and the sysop's step called for a new verification.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "board_support.h"

namespace ploven {
namespace {

using namespace testing;

const std::string kBoards = std::string(PLOVEN_SOURCE_DIR) + "/examples/boards/";

struct BoardLayout {
  std::string name;
  std::string wrapper;           // under examples/boards/
  std::string node_dir_pattern;  // under the tree's top, {N} or {XX} for the node
  std::string drop_name;         // as the board spells it
  std::string line_end;
  std::size_t drop_lines;
  // The wrapper's arguments for node 1, as the board passes them; `address` is Synchronet's %I.
  std::function<std::vector<std::string>(const std::string& drop_dir, const std::string& address)>
      arguments;
  bool caller_id_source = false;  // the board's own modem front end gives the number
  std::string apply_note;         // what the sysop's step notes for a new verification
};

std::vector<BoardLayout> layouts() {
  const std::string level_and_time = "to apply: level 50 and 50 minutes for JANE CALLER";
  return {
      {"synchronet", "synchronet/ploven-sbbs.sh", "sbbs/node{N}/", "DOOR.SYS", "\n", 52,
       [](const std::string& dir, const std::string& address) {
         return std::vector<std::string>{"1", dir, address};
       },
       true, "to apply: 50 minutes for JANE CALLER (Synchronet took level 50 if below 90)"},
      {"synchronet_lower_case", "synchronet/ploven-sbbs.sh", "sbbs/node{N}/", "door.sys", "\n", 52,
       [](const std::string& dir, const std::string& address) {
         return std::vector<std::string>{"1", dir, address};
       },
       true, "to apply: 50 minutes for JANE CALLER"},
      {"mystic", "mystic/ploven-mystic.sh", "mystic/temp{N}/", "DOOR.SYS", "\r\n", 52,
       [](const std::string& dir, const std::string&) {
         return std::vector<std::string>{"1", dir};
       },
       false, level_and_time},
      {"enigma", "enigma/ploven-enigma.sh", "enigma-bbs/drop/node{N}/", "DOOR.SYS", "\r\n", 52,
       [](const std::string& dir, const std::string&) {
         return std::vector<std::string>{"1", dir + "DOOR.SYS"};
       },
       false, level_and_time},
      {"wwiv", "wwiv/ploven-wwiv.sh", "wwiv/e/{N}/temp/", "door.sys", "\n", 52,
       [](const std::string& dir, const std::string&) {
         return std::vector<std::string>{"1", dir + "door.sys"};
       },
       false, level_and_time},
      {"maximus", "maximus/ploven-max.sh", "maximus/run/tmp/node{XX}/", "Door.Sys", "\n", 31,
       [](const std::string& dir, const std::string&) {
         return std::vector<std::string>{"01", dir.substr(0, dir.size() - 7)};
       },
       false, level_and_time},
  };
}

// The standard drop file made as long as the board writes it, with 20 minutes on line 19.
Lines drop_of(std::size_t count) {
  Lines lines = with(kDrop, {{19, "20"}});
  while (lines.size() < count) lines.push_back("0");
  return lines;
}

struct Call {
  std::string name;
  std::string caller_number;    // what the caller-ID source saw
  std::vector<int> exit_codes;  // of the calls made one after the other
  std::string message;          // the caller's line of the last call
};

// A tree with the board's node directory and the nodes' configuration made by make-nodes.sh.
struct BoardTree {
  TempDir root;
  std::string drop_dir, drop_path, batch_path;
  std::vector<std::string> environment;

  explicit BoardTree(const BoardLayout& layout) {
    const std::string top = root.path().string() + "/";
    drop_dir = top + layout.node_dir_pattern;
    for (const auto& [placeholder, node] : {std::pair{"{N}", "1"}, std::pair{"{XX}", "01"}}) {
      if (const auto at = drop_dir.find(placeholder); at != std::string::npos)
        drop_dir.replace(at, std::string(placeholder).size(), node);
    }
    drop_path = drop_dir + layout.drop_name;
    batch_path = top + "bbs/callerid/DERIZ1.BAT";
    write_file(drop_path, text(drop_of(layout.drop_lines), layout.line_end));
    // Node 2's directory, empty: no caller on that node.
    std::string node_2 = top + layout.node_dir_pattern;
    for (const auto& [placeholder, node] : {std::pair{"{N}", "2"}, std::pair{"{XX}", "02"}}) {
      if (const auto at = node_2.find(placeholder); at != std::string::npos)
        node_2.replace(at, std::string(placeholder).size(), node);
    }
    std::filesystem::create_directories(node_2);
    const RunResult made = run_watched("/bin/sh", root.path(), {"PATH=/usr/bin:/bin"},
                                       {kBoards + "make-nodes.sh", "2", top + "ploven",
                                        top + layout.node_dir_pattern, top + "bbs"});
    EXPECT_EQ(made.exit_code, 0) << made.err;
    environment = {"PATH=/usr/bin:/bin", "PLOVEN_NODES=" + top + "ploven",
                   "PLOVCHK=" + door_program(), "PLOVEN=" + std::string(PLOVEN_PATH)};
  }

  std::string log() const { return read_file(root / "ploven/wrapper.log"); }
};

TEST(BoardWrapper, ActsOnTheDoorsExitCodeAndKeepsTheDropFilesForm) {
  const Call calls[] = {
      {"new_caller", "5551234567", {100}, "your number is verified"},
      {"known_caller", "5551234567", {100, 90}, "verified on an earlier call"},
      {"other_number", "5559990000", {0}, "could not be verified"},
      {"withheld", "", {0}, "could not be verified"},
  };
  for (const BoardLayout& layout : layouts()) {
    for (const Call& call : calls) {
      SCOPED_TRACE(layout.name + " " + call.name);
      BoardTree tree(layout);
      const std::string drop_before = read_file(tree.drop_path);
      // Where the board is no caller-ID source, mgetty's login program wrote the caller line.
      if (!layout.caller_id_source) {
        write_file(tree.batch_path, "REM CID 12-22-2026 60 14:03 1 " + call.caller_number + "\r\n");
      }
      const std::string address = call.caller_number.empty() ? "Private" : call.caller_number;
      RunResult run;
      for (const int want : call.exit_codes) {
        run = run_watched("/bin/sh", tree.root.path(), tree.environment, [&] {
          std::vector<std::string> words = {kBoards + layout.wrapper};
          for (const std::string& word : layout.arguments(tree.drop_dir, address))
            words.push_back(word);
          return words;
        }());
        EXPECT_EQ(run.exit_code, want) << run.out << run.err << tree.log();
      }
      EXPECT_NE(run.out.find(call.message), std::string::npos) << run.out;
      EXPECT_TRUE(run.out.ends_with("\r\n")) << run.out;
      EXPECT_EQ(run.err, "");
      const bool verified = call.exit_codes.front() == 100;
      EXPECT_EQ(read_file(tree.drop_path),
                verified ? text(with(drop_of(layout.drop_lines), {{15, "50"}, {19, "50"}}),
                                layout.line_end)
                         : drop_before);
      EXPECT_EQ(tree.log().find(layout.apply_note) != std::string::npos, verified) << tree.log();
      if (layout.caller_id_source) {
        EXPECT_TRUE(read_file(tree.batch_path).ends_with(" 1 " + call.caller_number + "\r\n"))
            << read_file(tree.batch_path);
      }
    }
  }
}

// What a board or a caller passes never runs as a command or leads the door elsewhere: a node
// number that is not digits, or a drop file in another node's directory, stops the wrapper
// before the door with a line for the caller and a note for the sysop.
TEST(BoardWrapper, RefusesANodeNumberOfNoDigitsAndAForeignDropFile) {
  const BoardLayout layout = layouts()[2];  // Mystic: node and directory as arguments
  struct Case {
    std::string name;
    std::vector<std::string> arguments;  // {node} for tree.drop_dir
    std::string note;
  };
  const Case cases[] = {
      {"node_with_a_command", {"1;touch HACKED", "{dir}"}, "is not digits"},
      {"node_with_a_substitution", {"$(touch HACKED)", "{dir}"}, "is not digits"},
      {"node_empty", {"", "{dir}"}, "is not digits"},
      {"node_without_configuration", {"7", "{dir}"}, "no "},
      {"drop_file_of_another_node", {"2", "{dir}"}, "but the drop file is in"},
      {"no_drop_file", {"1", "{top}"}, "no drop file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoardTree tree(layout);
    const Tree before = tree_of(tree.root.path());
    std::vector<std::string> words = {kBoards + layout.wrapper};
    for (const std::string& argument : c.arguments) {
      words.push_back(argument == "{dir}"   ? tree.drop_dir
                      : argument == "{top}" ? tree.root.path().string()
                                            : argument);
    }
    const RunResult run = run_watched("/bin/sh", tree.root.path(), tree.environment, words);
    EXPECT_EQ(run.exit_code, 2) << run.out << run.err;
    EXPECT_NE(run.out.find("not available"), std::string::npos) << run.out;
    EXPECT_NE(tree.log().find(c.note), std::string::npos) << tree.log();
    Tree after = tree_of(tree.root.path());
    after.erase("ploven/wrapper.log");
    EXPECT_EQ(after, before);
  }
}

}  // namespace
}  // namespace ploven
