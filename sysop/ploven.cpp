// ploven: the sysop's tool beside the door plovchk and the rebuild tool vornaq. Each subcommand
// lives in a file of its own and registers itself on the command line here; the one chosen runs
// after the command line is read, and its exit code is the program's.
#include <CLI/CLI.hpp>
#include <iostream>
#include <vector>

#include "sysop/commands.h"

int main(int argc, char** argv) {
  CLI::App app{"ploven: the sysop's tool for the caller-ID door plovchk"};
  app.set_version_flag("--version", "ploven " PLOVEN_VERSION);
  app.require_subcommand(1);
  std::vector<ploven::sysop::Command> commands;
  for (const ploven::sysop::AddCommand add : ploven::sysop::commands) commands.push_back(add(app));
  try {
    app.parse(argc, argv);
    for (const ploven::sysop::Command& command : commands) {
      if (command.app->parsed()) return ploven::sysop::run_command(command, std::cerr);
    }
  } catch (const CLI::ParseError& error) {
    // Help and the version are answers, exit 0; every other parse error is a usage error.
    const int code = app.exit(error);
    return code == 0 ? 0 : ploven::sysop::exit_usage;
  } catch (const std::exception& error) {
    // What no subcommand expects (a host call that throws) still ends with a message.
    std::cerr << "ploven: " << error.what() << "\n";
    return ploven::sysop::exit_findings;
  }
  return ploven::sysop::exit_usage;  // no subcommand: the parse has refused that already
}
