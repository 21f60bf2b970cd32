// ploven find: the register lines of one number, with their calls.
#include <iostream>
#include <memory>

#include "support/values/number_key.h"
#include "sysop/commands.h"
#include "sysop/register_listing.h"

namespace ploven::sysop {
namespace {

// Looks up one telephone number in the register and prints the lines that match it, as text or as
// one JSON array. The number asked for and the register's own text both go through register_form
// before they are compared, so spelling that it evens out does not matter. The command built here
// holds the options that the parser fills and reads them when it is run.
struct FindOptions {
  std::string number;
  std::string config_directory = ".";
  bool json = false;
};

int find(const FindOptions& options) {
  RegisterListing listing;
  read_register_listing(options.config_directory, listing);
  const std::string wanted = number_key(options.number);
  nlohmann::json entries = nlohmann::json::array();
  for (const TextLine& line : listing.register_lines.lines) {
    if (number_key(line.text) != wanted) continue;
    entries.push_back(listed_json(listing, line));
    if (!options.json) std::cout << listed_line(listing, line) << "\n";
  }
  // In ASCII: code points from 128 up as \u00NN, so that none of them (the C1 control codes)
  // acts on a terminal.
  if (options.json) std::cout << entries.dump(2, ' ', true) << "\n";
  // A script asking for JSON has its answer in the empty list and the exit code.
  if (entries.empty() && !options.json) fail(exit_findings, wanted + " is not in the register");
  return entries.empty() ? exit_findings : exit_ok;
}

}  // namespace

Command add_find(CLI::App& app) {
  auto options = std::make_shared<FindOptions>();
  CLI::App* command = app.add_subcommand(
      "find", "Show the register lines of a number (exit code 1 when there is none)");
  command
      ->add_option("NUMBER", options->number, "The number; blanks, dashes, dots and parentheses go")
      ->required()
      ->check(telephone_number());
  command->add_option("--config", options->config_directory, "The directory of a node's PLOVEN.CFG")
      ->capture_default_str();
  command->add_flag("--json", options->json, "A JSON list for scripts");
  return {command, [options](const Messages&) { return find(*options); },
          [options] { return options->config_directory; }};
}

}  // namespace ploven::sysop
