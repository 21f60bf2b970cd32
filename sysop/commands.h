// The subcommands of ploven: each one's file gives a function that adds it to the command line,
// with its options and the callback that runs it.
#pragma once

#include <CLI/CLI.hpp>
#include <array>

namespace ploven::sysop {

// Exit codes: 0 done (or nothing found), 1 a finding or a failure the message names, 2 a usage
// error.
inline constexpr int exit_ok = 0;
inline constexpr int exit_findings = 1;
inline constexpr int exit_usage = 2;

// The exit code the subcommand that ran has set (exit_ok when it set none).
int& exit_code();

using AddCommand = void (*)(CLI::App& app);

// The subcommands, each in its file of the same name.
void add_explain(CLI::App& app);
void add_check(CLI::App& app);
void add_list(CLI::App& app);
void add_find(CLI::App& app);
void add_remove(CLI::App& app);

// Every subcommand, in the order --help lists them.
extern const std::array<AddCommand, 7> commands;

// A NUMBER argument: a telephone number with a digit in it (dashes, blanks and parentheses are
// left out when it is looked up).
const CLI::Validator& telephone_number();

}  // namespace ploven::sysop
