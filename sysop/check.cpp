// ploven check: the setup doctor for one node or several.
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sysop/commands.h"
#include "sysop/node_check.h"

namespace ploven::sysop {
namespace {

// Checks the setup of one or more nodes and prints what it finds, each finding with its fix. The
// options become one CheckSetup, which check_node gets for every directory in turn. A map kept
// across the loop also finds two configurations that name the same node directory, which no check
// of a single node could see. The closing summary and the exit code both come from the number of
// findings.
struct CheckOptions {
  std::vector<std::string> directories;
  std::optional<std::string> task;
  std::optional<std::string> user;
};

// Gives "1 node", but "0 nodes" and "3 nodes".
std::string counted(int count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// The last line of a check: what it found, or that all is well.
std::string summary_line(int found, int nodes_at_fault, int nodes) {
  // With 3 findings at 2 of 5 nodes the line reads "3 things to fix, in 2 of 5 nodes checked."
  if (found == 0)
    return "All is well: " + counted(nodes, "node", "nodes") + " checked, nothing to fix.";
  return counted(found, "thing", "things") + " to fix, in " + std::to_string(nodes_at_fault) +
         " of " + counted(nodes, "node", "nodes") + " checked.";
}

int check(const CheckOptions& options) {
  std::vector<std::string> directories = options.directories;
  // From here on there is at least one directory, so a bare command checks the current one.
  if (directories.empty()) directories.push_back(".");
  CheckSetup setup;
  setup.user = host::running_user();
  if (options.user) {
    std::string reason;
    // Replaces the running user set above; an unknown name ends the run with exit code 2 before
    // any node is checked.
    if (!host::named_user(*options.user, setup.user, reason)) {
      fail(exit_usage, "--user " + *options.user + ": " + reason);
    }
    setup.user_named = true;
  }
  // One node is checked with the TASK the board gives it, as the door runs there; each of
  // several nodes has its own, which its setup tells.
  setup.task = options.task;
  // With several directories the environment's TASK is ignored, as one value cannot fit them all;
  // --task still applies to each. An unset TASK leaves the task empty, to be told by the setup.
  if (!setup.task && directories.size() == 1) {
    if (const char* task = std::getenv("TASK")) setup.task = task;
  }
  std::map<std::string, std::string> node_of;  // node directory -> the first configuration
  int found = 0;
  int nodes_at_fault = 0;
  for (const std::string& directory : directories) {
    NodeCheck node = check_node(directory, setup);
    // A node whose directory is not known is left out, or two such nodes would seem to share the
    // empty name.
    if (!node.node_directory.empty()) {
      // emplace keeps an entry that is already there. If A and B name the same directory, A is
      // stored and B gets the finding, which names A. This must come before the printing and
      // counting below, so that the added finding is part of both.
      const auto [first, fresh] = node_of.emplace(node.node_directory, directory);
      if (!fresh) {
        node.findings.push_back({"PLOVEN.CFG",
                                 "line 3 names the node directory " + node.node_directory +
                                     " that " + first->second +
                                     " names as well: two nodes would share one DOOR.SYS",
                                 "give each node its own directory"});
      }
    }
    // Notes are printed but not counted: a node with notes alone still gives exit code 0.
    for (const Finding& note : node.notes)
      std::cout << directory << ": " << note.file << ": " << note.problem << "\n";
    for (const Finding& finding : node.findings) {
      std::cout << directory << ": " << finding.file << ": " << finding.problem << "\n"
                << "  fix: " << finding.fix << "\n";
    }
    found += static_cast<int>(node.findings.size());
    if (!node.findings.empty()) ++nodes_at_fault;
  }
  std::cout << summary_line(found, nodes_at_fault, static_cast<int>(directories.size())) << "\n";
  return found > 0 ? exit_findings : exit_ok;
}

}  // namespace

Command add_check(CLI::App& app) {
  // Shared with the returned function, because CLI11 fills the fields only after this function has
  // returned.
  auto options = std::make_shared<CheckOptions>();
  CLI::App* command = app.add_subcommand(
      "check",
      "Look for setup mistakes at one node or several, each with its fix (exit code 1 when "
      "there is one)");
  // Without dashes this is a positional argument, and the vector takes several. Existence is not
  // checked at parsing, so a wrong path reaches check_node.
  command->add_option("DIRECTORY", options->directories,
                      "The directories of the nodes' PLOVEN.CFG (default: the current one)");
  command->add_option("--task", options->task,
                      "TASK as the board sets it, for every node given (default: $TASK for one "
                      "node, each node's own from its setup for several)");
  command->add_option("--user", options->user,
                      "The user the board runs the door as, whose rights are checked (default: "
                      "the user running check)");
  return {command, [options](const Messages&) { return check(*options); }};
}

}  // namespace ploven::sysop
