// ploven callerline: its options, the number from the one source given, and the write.
#include "sysop/callerline_command.h"

#include <filesystem>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "support/environment.h"
#include "support/host.h"
#include "sysop/callerline.h"
#include "sysop/commands.h"

namespace ploven::sysop {
namespace {

struct CallerLineOptions {
  std::string directory = ".";
  std::optional<std::string> task;
  std::string time_limit = "60";
  std::optional<std::string> node;
  std::string country_code;
  std::optional<std::string> number;
  bool caller_id_environment = false;
  std::optional<std::string> modem_report;
  std::optional<std::string> client_address;
  bool show = false;
};

bool all_digits(const std::string& text, std::size_t most) {
  return !text.empty() && text.size() <= most &&
         text.find_first_not_of("0123456789") == std::string::npos;
}

// A validator for CLI11: digits only, at most `most` of them.
CLI::Validator digits(std::size_t most, const std::string& what) {
  return CLI::Validator(
      [most, what](std::string& value) {
        return all_digits(value, most) ? std::string()
                                       : what + " must be 1 to " + std::to_string(most) + " digits";
      },
      "DIGITS");
}

void fail(const std::string& message, int code) {
  std::cerr << "ploven callerline: " << message << "\n";
  exit_code() = code;
}

// The caller-ID report from a file (a plain file, never a device that would not end) or from
// standard input ("-"); false, with the reason said, when it cannot be read.
bool read_report(const std::string& name, std::string& report) {
  if (name == "-") {
    std::string bytes;
    char block[4096];
    while (std::cin.read(block, sizeof block) || std::cin.gcount() > 0) {
      bytes.append(block, static_cast<std::size_t>(std::cin.gcount()));
      if (bytes.size() > max_batch_file_size) {
        fail("the caller-ID report on standard input is larger than 1 MiB", exit_findings);
        return false;
      }
    }
    report = std::move(bytes);
    return true;
  }
  host::File file;
  if (host::open_existing(name, host::Access::read, host::Share::deny_none, file) !=
      DosError::none) {
    fail(name + ": cannot read the caller-ID report (missing, or not a plain file)", exit_findings);
    return false;
  }
  std::array<std::uint8_t, 4096> block;
  for (std::size_t got = 0;; report.append(reinterpret_cast<const char*>(block.data()), got)) {
    if (host::read_file(file, block, got) != DosError::none) {
      fail(name + ": cannot read the caller-ID report", exit_findings);
      return false;
    }
    if (got == 0) return true;
    if (report.size() > max_batch_file_size) {
      fail(name + ": the caller-ID report is larger than 1 MiB", exit_findings);
      return false;
    }
  }
}

void run_callerline(const CallerLineOptions& options) {
  const std::string task = options.task ? *options.task : std::string(env_value("TASK"));
  if (!task.empty() && !all_digits(task, 5)) {
    fail("the task \"" + task.substr(0, 20) + "\" is not a node number (digits only)", exit_usage);
    return;
  }

  CallerNumber number;
  if (options.number) {
    number = number_from_text(*options.number);
  } else if (options.caller_id_environment) {
    number = number_from_text(env_value("CALLER_ID"));
  } else if (options.modem_report) {
    std::string report;
    if (!read_report(*options.modem_report, report)) return;
    number = number_from_modem_report(report);
  } else if (options.client_address) {
    number = number_from_client_address(*options.client_address);
  }
  if (number.digits.empty()) {
    std::cerr << "ploven callerline: " << number.why_none << ": the caller line has no number\n";
  }

  std::error_code error;
  std::filesystem::current_path(options.directory, error);
  if (error) {
    fail(options.directory + ": cannot change to the node's directory: " + error.message(),
         exit_findings);
    return;
  }
  const CallerLineFields fields{host::local_time(), options.time_limit,
                                options.node ? *options.node : (task.empty() ? "1" : task),
                                without_country_code(number.digits, options.country_code)};
  const std::string line = caller_line_text(fields);
  const WriteOutcome outcome = write_caller_line(task, line);
  if (!outcome.written) {
    fail(outcome.batch_file + ": the caller line was not written: " + outcome.reason,
         exit_findings);
    return;
  }
  if (options.show) std::cout << outcome.batch_file << ": " << line << "\n";
  exit_code() = exit_ok;
}

}  // namespace

void add_callerline_command(CLI::App& app) {
  CLI::App* command = app.add_subcommand(
      "callerline",
      "Write the caller line of one node (REM CID <date> <time limit> <time> <node> <number>) "
      "into the batch file its door reads, from one caller-ID source. A withheld or unknown "
      "number gives a line with no number, so that no caller is verified by an old one.");
  auto options = std::make_shared<CallerLineOptions>();
  command
      ->add_option("-C,--directory", options->directory,
                   "The node's directory: the one that holds its PLOVEN.CFG, where the door "
                   "runs (default: the current one)")
      ->check(CLI::ExistingDirectory);
  command->add_option("--task", options->task,
                      "The node's task number in DERIZ<task>.BAT (default: $TASK; none: "
                      "DERIZ.BAT)");
  command
      ->add_option("--time-limit", options->time_limit,
                   "The node's time limit in minutes, field 4 (default: 60)")
      ->check(digits(4, "the time limit"));
  command->add_option("--node", options->node, "Field 6, the node (default: the task number)")
      ->check(digits(5, "the node"));
  command
      ->add_option("--drop-country-code", options->country_code,
                   "Drop this leading country code (bare or after 00) from the number")
      ->check(digits(3, "the country code"));
  command->add_flag("--show", options->show, "Print the batch file's name and the line written");

  CLI::Option_group* source =
      command->add_option_group("source", "Where the number comes from (exactly one)");
  source->add_option("--number", options->number,
                     "The number as given (digits; P, O, PRIVATE, none or empty: no number)");
  source->add_flag("--caller-id-env", options->caller_id_environment,
                   "mgetty's CALLER_ID from the environment (none, or unset: no number)");
  source->add_option("--modem-report", options->modem_report,
                     "A modem's caller-ID report with its NMBR = line, from FILE or - for "
                     "standard input (P, O: no number)");
  source->add_option("--client-address", options->client_address,
                     "Synchronet's %I: the caller-ID number of a modem caller (Private, "
                     "Out-of-area, an Internet address: no number)");
  source->require_option(1);

  command->callback([options] { run_callerline(*options); });
}

}  // namespace ploven::sysop
