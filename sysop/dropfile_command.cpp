// ploven dropfile: prints one line of a drop file as the door reads it (a line ends at CR, with
// one LF after it; a file with no CR at all has LF lines; a Ctrl-Z ends the file), so that a
// board's wrapper sees the same level, minutes and name as the door and never splits lines by
// its shell's rules. The line is the caller's text: its bytes as they are go only to a program
// that reads them (standard output a file or a pipe, as in a wrapper's $(...)); a terminal, and
// --visible, get it shown, control codes and blanks made visible, so that nothing in it acts.
#include "sysop/dropfile_command.h"

#include <cstdint>
#include <iostream>
#include <memory>
#include <string>

#include "support/channels/textfile.h"
#include "support/host/host.h"
#include "support/run/door_frame.h"
#include "support/run/process_frame.h"
#include "support/run/runtime.h"
#include "sysop/commands.h"
#include "sysop/error_meanings.h"
#include "sysop/visible.h"

namespace ploven::sysop {
namespace {

struct DropFileOptions {
  std::string file;
  int line = 1;
  bool visible = false;
};

constexpr std::int16_t drop_channel = 1;

int run_dropfile(const DropFileOptions& options) {
  Text line;
  // Each line is a step of its own, as in the door: a line that cannot be read (too long for a
  // text) is passed over, and the next read takes the line after it.
  bool opened = false;
  bool read = false;
  std::int16_t error = 0;
  {
    const DoorFrameScope frame;
    opened = step([&] { open_input(drop_channel, options.file, TextInput::accept_unix); });
    for (int at = 1; opened && at <= options.line; ++at) {
      read = step([&] { line = read_line(drop_channel); });
    }
    error = frame.last_error();
  }
  if (!read) {
    const std::string what = !opened ? " cannot be read"
                             : error == errors::input_past_end
                                 ? " has no line " + std::to_string(options.line)
                                 : ": line " + std::to_string(options.line) + " cannot be read";
    fail(exit_findings, options.file + what + ": " + std::string(error_meaning(error)));
  }
  std::cout << for_standard_output(line, options.visible) << "\n";
  return exit_ok;
}

}  // namespace

std::string directory_of_file(const std::string& name) {
  const std::size_t end = name.find_last_of("\\/:");
  if (end == std::string::npos) return ".";
  if (end == 0 || name[end] == ':') return name.substr(0, end + 1) + (end == 0 ? "" : ".");
  return name.substr(0, end);
}

Command add_dropfile_command(CLI::App& app) {
  CLI::App* command = app.add_subcommand(
      "dropfile",
      "Print one line of a drop file (DOOR.SYS) as the door reads it: lines end at CR (with one "
      "LF after it), or at LF in a file that holds no CR; a Ctrl-Z ends the file. To a terminal "
      "the line is shown with blanks as \u00b7 and control codes as ^ and a letter (ESC as ^[); "
      "its bytes as they are go only to a file or a pipe.");
  auto options = std::make_shared<DropFileOptions>();
  command->add_option("FILE", options->file, "The drop file")->required();
  command->add_option("--line", options->line, "The line to print, from 1")
      ->required()
      ->check(CLI::Range(1, 10000));
  command->add_flag("--visible", options->visible,
                    "Show the line as on a terminal (blanks as \u00b7, control codes as ^ and a "
                    "letter) wherever the output goes: for a log");
  return {command, [options](const Messages&) { return run_dropfile(*options); },
          [options] { return directory_of_file(options->file); }};
}

}  // namespace ploven::sysop
