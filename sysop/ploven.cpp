// ploven: the sysop's tool beside the door plovchk and the rebuild tool vornaq. Each subcommand
// lives in a file of its own and registers itself on the command line here.
#include <CLI/CLI.hpp>
#include <iostream>

#include "sysop/commands.h"

int main(int argc, char** argv) {
  CLI::App app{"ploven: the sysop's tool for the caller-ID door plovchk"};
  app.set_version_flag("--version", "ploven " PLOVEN_VERSION);
  app.require_subcommand(1);
  for (const ploven::sysop::AddCommand add : ploven::sysop::commands) add(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // Help and the version are answers, exit 0; every other parse error is a usage error.
    const int code = app.exit(error);
    return code == 0 ? 0 : ploven::sysop::exit_usage;
  } catch (const std::exception& error) {
    std::cerr << "ploven: " << error.what() << "\n";
    return ploven::sysop::exit_findings;
  }
  return ploven::sysop::exit_code();
}
