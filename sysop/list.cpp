// ploven list: every verified number of the register, with its call.
#include <iostream>
#include <memory>

#include "sysop/commands.h"
#include "sysop/register_listing.h"

namespace ploven::sysop {
namespace {

struct ListOptions {
  std::string config_directory = ".";
  bool json = false;
};

void list(const ListOptions& options) {
  RegisterListing listing;
  if (!read_register_listing("list", options.config_directory, listing)) return;
  nlohmann::json entries = nlohmann::json::array();
  for (const TextLine& line : listing.register_lines.lines) {
    if (options.json) {
      entries.push_back(listed_json(listing, line));
    } else {
      std::cout << listed_line(listing, line) << "\n";
    }
  }
  if (options.json) std::cout << entries.dump(2) << "\n";
}

}  // namespace

void add_list(CLI::App& app) {
  auto options = std::make_shared<ListOptions>();
  CLI::App* command = app.add_subcommand(
      "list", "List every verified number, with the date, time, name and city of its call");
  command->add_option("--config", options->config_directory, "The directory of a node's PLOVEN.CFG")
      ->capture_default_str();
  command->add_flag("--json", options->json, "A JSON list for scripts");
  command->callback([options] { list(*options); });
}

}  // namespace ploven::sysop
