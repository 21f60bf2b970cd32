// ploven check: the setup doctor for one node or several.
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "sysop/commands.h"
#include "sysop/node_check.h"

namespace ploven::sysop {
namespace {

struct CheckOptions {
  std::vector<std::string> directories;
  std::optional<std::string> task;
};

void check(const CheckOptions& options) {
  const std::filesystem::path start = std::filesystem::current_path();
  std::vector<std::string> directories = options.directories;
  if (directories.empty()) directories.push_back(".");
  std::map<std::string, std::string> node_of;  // node directory -> the first configuration
  int found = 0;
  for (const std::string& directory : directories) {
    std::filesystem::current_path(start);
    NodeCheck node = check_node(directory, options.task);
    if (!node.node_directory.empty()) {
      const auto [first, fresh] = node_of.emplace(node.node_directory, directory);
      if (!fresh) {
        node.findings.push_back({"PLOVEN.CFG",
                                 "line 3 names the node directory " + node.node_directory +
                                     " that " + first->second +
                                     " names as well: two nodes would share one DOOR.SYS",
                                 "give each node its own directory"});
      }
    }
    for (const Finding& finding : node.findings) {
      std::cout << directory << ": " << finding.file << ": " << finding.problem << "\n"
                << "  fix: " << finding.fix << "\n";
    }
    found += static_cast<int>(node.findings.size());
  }
  if (found > 0) exit_code() = exit_findings;
}

}  // namespace

void add_check(CLI::App& app) {
  auto options = std::make_shared<CheckOptions>();
  CLI::App* command = app.add_subcommand(
      "check",
      "Look for setup mistakes at one node or several, each with its fix (exit code 1 when "
      "there is one)");
  command->add_option("DIRECTORY", options->directories,
                      "The directories of the nodes' PLOVEN.CFG (default: the current one)");
  command->add_option("--task", options->task, "TASK as the board sets it (default: $TASK)");
  command->callback([options] { check(*options); });
}

}  // namespace ploven::sysop
