// The subcommands of ploven: each one's file gives a function that adds it to the command line,
// with its options, and returns the function that runs it. main runs the one chosen, so that
// every subcommand ends, and writes its messages, the same way.
#pragma once

#include <CLI/CLI.hpp>
#include <array>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

namespace ploven::sysop {

// Exit codes: 0 done (or nothing found), 1 a finding or a failure the message names, 2 a usage
// error; 3 callerline's own: the caller line was not written, so the line of an earlier call may
// still be there (a wrapper then runs no door).
inline constexpr int exit_ok = 0;
inline constexpr int exit_findings = 1;
inline constexpr int exit_usage = 2;
inline constexpr int exit_not_written = 3;

// Failing, one way throughout: a helper that can fail returns its problem, as a
// std::optional<std::string> when it gives nothing else or in an Outcome (sysop/outcome.h) with
// its value; only a subcommand ends with fail(). DosError stays at the host layer and the file
// effects, and the door's frame's last run-time error is read through DoorFrameScope::last_error().
//
// What ends a subcommand early: the code it exits with and the message that says why.
struct Failure {
  int exit_code;
  std::string message;
};
[[noreturn]] void fail(int exit_code, std::string message);

// Where a subcommand's messages go: standard error, each on a line of its own after
// "ploven <command>: ".
struct Messages {
  std::string command;
  std::ostream& err;
};
void write_message(const Messages& to, std::string_view message);

// A subcommand's run: it returns its exit code, or throws a Failure; a message that does not end
// the run (a note) it writes to `messages` itself.
using Run = std::function<int(const Messages& messages)>;
// The directory a subcommand works in, once its command line is read: run by root, the
// subcommand works as that directory's owner (see support/run/owner_work.h). None for a subcommand
// that only reads and must see what another user may reach (check).
using WorkDirectory = std::function<std::string()>;
struct Command {
  const CLI::App* app;  // the subcommand on the command line, which gives its name
  Run run;
  WorkDirectory directory{};
};

// Runs the command: first, before it opens anything, as the owner of its directory where root
// runs it; then its exit code, or a Failure's, with the Failure's message written to `err`.
int run_command(const Command& command, std::ostream& err);

using AddCommand = Command (*)(CLI::App& app);

// The subcommands, each in its file of the same name.
Command add_explain(CLI::App& app);
Command add_check(CLI::App& app);
Command add_list(CLI::App& app);
Command add_find(CLI::App& app);
Command add_remove(CLI::App& app);

// Every subcommand, in the order --help lists them.
extern const std::array<AddCommand, 9> commands;

// A NUMBER argument: a telephone number with a digit in it (dashes, blanks and parentheses are
// left out when it is looked up).
const CLI::Validator& telephone_number();

}  // namespace ploven::sysop
