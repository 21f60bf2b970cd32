// ploven visible: copies standard input to standard output with each line in its shown form, so
// that a wrapper can put any text it did not write itself (a board tool's output, a value a board
// passed) into its log without a control code in it acting on the terminal the log is read on.
// A line ends at LF; each comes out on a line of its own, the last one too. A single value (a
// board's node number) is shown whole on one line, its line ends made visible as well.
#include "sysop/visible_command.h"

#include <iostream>
#include <iterator>
#include <memory>
#include <string>

#include "sysop/visible.h"

namespace ploven::sysop {
namespace {

int run_visible(bool one_line) {
  if (one_line) {
    const std::string whole{std::istreambuf_iterator<char>(std::cin),
                            std::istreambuf_iterator<char>()};
    std::cout << visible(whole) << "\n";
    return exit_ok;
  }
  std::string line;
  while (std::getline(std::cin, line)) std::cout << visible(line) << "\n";
  return exit_ok;
}

}  // namespace

Command add_visible_command(CLI::App& app) {
  CLI::App* command = app.add_subcommand(
      "visible",
      "Copy standard input to standard output with each line (ended by LF) shown as the other "
      "commands show caller text: blanks as \u00b7, control codes as ^ and a letter (ESC as ^[), "
      "bytes from 128 up as \\xNN: for a log");
  auto one_line = std::make_shared<bool>(false);
  command->add_flag("--one-line", *one_line,
                    "Show the whole input on one line, its line ends as ^J: for a single value");
  return {command, [one_line](const Messages&) { return run_visible(*one_line); }};
}

}  // namespace ploven::sysop
