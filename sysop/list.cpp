// ploven list: every verified number of the register, with its call.
#include <iostream>
#include <memory>

#include "sysop/commands.h"
#include "sysop/register_listing.h"

namespace ploven::sysop {
namespace {

// Prints the register's lines in the order they stand there, as text or as one JSON array. Text
// goes out line by line, while the JSON entries are gathered first and printed once at the end.
// The options live in a shared object, since the parser fills them after add_list has returned.
struct ListOptions {
  std::string config_directory = ".";
  bool json = false;
};

int list(const ListOptions& options) {
  RegisterListing listing;
  read_register_listing(options.config_directory, listing);
  nlohmann::json entries = nlohmann::json::array();
  for (const TextLine& line : listing.register_lines.lines) {
    if (options.json) {
      entries.push_back(listed_json(listing, line));
    } else {
      std::cout << listed_line(listing, line) << "\n";
    }
  }
  // In ASCII: code points from 128 up as \u00NN, so that none of them (the C1 control codes)
  // acts on a terminal.
  if (options.json) std::cout << entries.dump(2, ' ', true) << "\n";
  return exit_ok;
}

}  // namespace

Command add_list(CLI::App& app) {
  auto options = std::make_shared<ListOptions>();
  CLI::App* command = app.add_subcommand(
      "list", "List every verified number, with the date, time, name and city of its call");
  command->add_option("--config", options->config_directory, "The directory of a node's PLOVEN.CFG")
      ->capture_default_str();
  command->add_flag("--json", options->json, "A JSON list for scripts");
  return {command, [options](const Messages&) { return list(*options); },
          [options] { return options->config_directory; }};
}

}  // namespace ploven::sysop
