// ploven find: the register lines of one number, with their calls.
#include <iostream>
#include <memory>

#include "sysop/commands.h"
#include "sysop/register_listing.h"

namespace ploven::sysop {
namespace {

struct FindOptions {
  std::string number;
  std::string config_directory = ".";
  bool json = false;
};

void find(const FindOptions& options) {
  RegisterListing listing;
  if (!read_register_listing("find", options.config_directory, listing)) return;
  const std::string wanted = register_form(options.number);
  nlohmann::json entries = nlohmann::json::array();
  for (const TextLine& line : listing.register_lines.lines) {
    if (register_form(line.text) != wanted) continue;
    entries.push_back(listed_json(listing, line));
    if (!options.json) std::cout << listed_line(listing, line) << "\n";
  }
  if (options.json) std::cout << entries.dump(2) << "\n";
  if (entries.empty()) {
    if (!options.json) std::cerr << "ploven find: " << wanted << " is not in the register\n";
    exit_code() = exit_findings;
  }
}

}  // namespace

void add_find(CLI::App& app) {
  auto options = std::make_shared<FindOptions>();
  CLI::App* command = app.add_subcommand(
      "find", "Show the register lines of a number (exit code 1 when there is none)");
  command->add_option("NUMBER", options->number, "The number; dashes, blanks and parentheses go")
      ->required()
      ->check(telephone_number());
  command->add_option("--config", options->config_directory, "The directory of a node's PLOVEN.CFG")
      ->capture_default_str();
  command->add_flag("--json", options->json, "A JSON list for scripts");
  command->callback([options] { find(*options); });
}

}  // namespace ploven::sysop
