// ploven callerline: its options, the number from the one source given, and the write.
#include "sysop/callerline_command.h"

#include <filesystem>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "support/host/host.h"
#include "support/run/environment.h"
#include "support/run/process_frame.h"
#include "sysop/callerline.h"
#include "sysop/commands.h"
#include "sysop/file_state.h"
#include "sysop/kept_minutes.h"
#include "sysop/visible.h"

namespace ploven::sysop {
namespace {

// Writes the one line from which a node's door learns the caller's number. add_callerline_command
// binds the command line to a shared CallerLineOptions; run_callerline then guards the run, and
// write_line takes the number from the chosen source, changes to the node's directory and writes
// the line. With --keep-minutes, write_line hands over to keep_minutes, which raises the time
// limit of the line already there. Problems end the run through fail(), except an unreadable
// report, which still yields a line without a number. The source is read before the directory
// changes, so a relative report name counts from where the command started.
struct CallerLineOptions {
  std::string directory = ".";
  std::optional<std::string> task;
  std::string time_limit = "60";
  std::optional<std::string> node;
  std::string country_code;
  std::optional<std::string> number;
  bool caller_id_environment = false;
  std::optional<std::string> caller_id;
  std::optional<std::string> modem_report;
  std::optional<std::string> synchronet_client;
  std::vector<std::string> front_ends;
  bool no_number = false;
  bool keep_minutes = false;
  bool show = false;
};

// The limit is on length, not value: with `most` 4, "0060" passes, while "12345", "-5" and an
// empty text fail.
bool all_digits(const std::string& text, std::size_t most) {
  return !text.empty() && text.size() <= most &&
         text.find_first_not_of("0123456789") == std::string::npos;
}

// A validator for CLI11: digits only, at most `most` of them.
CLI::Validator digits(std::size_t most, const std::string& what) {
  // CLI11 takes an empty string as acceptance and any other text as the error to show. `most` and
  // `what` are captured by value because the validator is called at parsing, long after digits()
  // has returned.
  return CLI::Validator(
      [most, what](std::string& value) {
        return all_digits(value, most) ? std::string()
                                       : what + " must be 1 to " + std::to_string(most) + " digits";
      },
      "DIGITS");
}

// A caller-ID report from a file (a plain file, never a device that would not end) or from
// standard input ("-"); false, with the reason in `why`, when it cannot be read.
bool read_report(const std::string& name, std::string& report, std::string& why) {
  // Standard input is gathered in `bytes` and handed over only when complete. The file branch
  // appends to `report` as it goes, so a caller must not use `report` after false.
  if (name == "-") {
    std::string bytes;
    char block[4096];
    // A short last block makes read() fail although bytes arrived, so gcount() decides whether
    // there is still something to keep. With 5000 bytes, the first pass takes 4096, the second
    // fails but adds 904, and the third gets 0 and ends the loop.
    while (std::cin.read(block, sizeof block) || std::cin.gcount() > 0) {
      bytes.append(block, static_cast<std::size_t>(std::cin.gcount()));
      // The size is looked at after each block, so endless input is stopped instead of filling
      // memory.
      if (bytes.size() > max_batch_file_size) {
        why = "the report on standard input is larger than 1 MiB";
        return false;
      }
    }
    report = std::move(bytes);
    return true;
  }
  host::File file;
  if (host::open_existing(name, host::Access::read, host::Share::deny_none, file) !=
      DosError::none) {
    why = name + ": cannot read the report (missing, unreadable, or not a plain file)";
    return false;
  }
  std::array<std::uint8_t, 4096> block;
  // The append is the loop's step: it runs after the body, with the `got` of the read just done,
  // and before the next read overwrites the block.
  for (std::size_t got = 0;; report.append(reinterpret_cast<const char*>(block.data()), got)) {
    if (host::read_file(file, block, got) != DosError::none) {
      why = name + ": cannot read the report";
      return false;
    }
    // A read of no bytes is the end of the file, so an empty file succeeds with an empty report.
    if (got == 0) return true;
    if (report.size() > max_batch_file_size) {
      why = name + ": the report is larger than 1 MiB";
      return false;
    }
  }
}

// The message for a caller line that was not written, with what became of the old one.
std::string not_written_message(const WriteOutcome& outcome) {
  // The text ends without advice or a full stop, because keep_minutes adds its own ending while
  // write_line uses it as it is.
  std::string message = outcome.batch_file + ": the caller line was not written: " + outcome.reason;
  switch (outcome.old_line) {
    // Nothing is added here; the two other cases tell whether an earlier call's number may still
    // be readable by the door.
    case OldLine::untouched:
      break;
    case OldLine::blanked:
      message +=
          "; every digit of the old caller line is a blank now, so that the door reads no "
          "number from it";
      break;
    case OldLine::stuck:
      message +=
          "; the old caller line, which may hold an earlier call's number, could not be blanked "
          "either: " +
          outcome.old_line_reason;
      break;
  }
  return message;
}

// Changes the current directory of the whole process, so relative names used afterwards count from
// the node's directory. The error_code form keeps a failure from throwing a filesystem exception;
// it ends with exit code 3 instead, and `what` says which work was left undone.
void enter_node_directory(const CallerLineOptions& options, std::string_view what) {
  std::error_code error;
  std::filesystem::current_path(options.directory, error);
  if (error) {
    fail(exit_not_written, options.directory + ": cannot change to the node's directory: " +
                               error.message() + ": " + std::string(what));
  }
}

// --keep-minutes: the node's caller line as it is, with a time limit that lets the door cap no
// newly verified caller's minutes below what he has; a line that needs none is not written.
int keep_minutes(const CallerLineOptions& options, const std::string& task,
                 const Messages& messages) {
  // This has to come first: minutes_to_keep and write_caller_line are given the task but no
  // directory.
  enter_node_directory(options, "the time limit was not raised");
  const KeptMinutes kept = minutes_to_keep(task);
  // Nothing to raise is a success: no write, no message, and no output even with --show.
  if (!kept.raise) return exit_ok;
  // Built before the outcome is known, because both failures below open with it. The old time
  // limit goes through visible() as it comes from a line that may hold any bytes.
  const std::string cut = "the door would cut line 19 of the drop file from " + kept.old_minutes +
                          " to " + kept.new_minutes + " minutes at the time limit " +
                          visible(kept.time_limit);
  if (!kept.can_raise) {
    fail(exit_not_written, cut + ", and the caller line has no field 4 between blanks to raise: " +
                               "run no door on this call");
  }
  // A failed write ends with exit code 3 just as an impossible raise does, so a wrapper needs one
  // test for "run no door".
  const WriteOutcome outcome = write_caller_line(task, kept.line);
  if (!outcome.written) {
    fail(exit_not_written,
         cut + "; " + not_written_message(outcome) + ": run no door on this call");
  }
  // The raise is reported even though it succeeded, since it changes a limit that the node's setup
  // chose.
  write_message(messages, outcome.batch_file + ": time limit " + kept.raised_to +
                              " minutes (raised from " + visible(kept.time_limit) +
                              "), so that the caller keeps his " + kept.old_minutes + " minutes");
  // The line may hold a front end's bytes of any kind: shown, never raw.
  if (options.show) std::cout << outcome.batch_file << ": " << visible(kept.line) << "\n";
  return exit_ok;
}

// Order matters here: the task is checked first, then the number is found, and only then is the
// directory entered and the line written. A usage error therefore leaves the batch file alone.
int write_line(const CallerLineOptions& options, const Messages& messages) {
  // An option that was given wins over the environment, even when its value is empty.
  const std::string task = options.task ? *options.task : std::string(env_value("TASK"));
  // Checked here and not by a validator on --task, because the value may come from TASK as well.
  // It becomes part of the batch file's name, so nothing but digits may pass; an empty task is
  // allowed and means the name without a number.
  if (!task.empty() && !all_digits(task, 5)) {
    // The rejected text may be long or hold control codes, so at most 20 bytes of it are quoted,
    // made visible.
    fail(exit_usage,
         "the task \"" + visible(task.substr(0, 20)) + "\" is not a node number (digits only)");
  }
  if (options.keep_minutes) return keep_minutes(options, task, messages);

  // A source that cannot be read still gives this call its own line, one with no number, so
  // that the line of an earlier call can verify nobody; the run then ends with exit code 1.
  CallerNumber number;
  // Remembered until the end, because the line must be written before the failed source is
  // reported by the exit code.
  bool source_failed = false;
  // Shared by the two sources that come as a report. `number_of` turns the text into a number;
  // when the text cannot be read, the number stays empty and `why` becomes the reason that the
  // message below prints.
  const auto report_number = [&](const std::string& name, auto&& number_of) {
    std::string report;
    std::string why;
    if (read_report(name, report, why)) {
      number = number_of(report);
    } else {
      number = {"", why};
      source_failed = true;
    }
  };
  // The option group lets exactly one source through, so the order of these branches decides
  // nothing. Testing the optional and not its text means that an empty --number still counts as
  // the source given.
  if (options.number) {
    number = number_from_text(*options.number);
  } else if (options.caller_id_environment) {
    number = number_from_mgetty(env_value("CALLER_ID"));
  } else if (options.caller_id) {
    number = number_from_mgetty(*options.caller_id);
  } else if (options.modem_report) {
    report_number(*options.modem_report, number_from_modem_report);
  } else if (options.synchronet_client) {
    // Front ends are parsed only for this source. One bad entry ends the run with exit code 2
    // before the report is read.
    std::vector<FrontEnd> front_ends;
    for (const std::string& text : options.front_ends) {
      if (const std::optional<FrontEnd> front_end = front_end_from_text(text)) {
        front_ends.push_back(*front_end);
      } else {
        fail(exit_usage, "--front-end " + text + ": give ADDRESS:PORT");
      }
    }
    // Wrapped in a lambda because report_number passes the report alone, while this reader needs
    // the front ends too.
    report_number(*options.synchronet_client, [&](std::string_view report) {
      return number_from_synchronet_client(report, front_ends);
    });
  } else {
    // Only --no-number is left at this point. Its reason is never printed, as the next test leaves
    // out that option.
    number = {"", "the call is over"};
  }
  // A missing number is worth a message only when a source was asked for one; at the end of a call
  // it is what was wanted.
  if (number.digits.empty() && !options.no_number) {
    write_message(messages, number.why_none + ": the caller line has no number");
  }

  enter_node_directory(options, "the caller line was not written");
  // Field 6 is --node, else the task, else "1": task 3 without --node gives 3, and neither of them
  // gives 1.
  const CallerLineFields fields{host::local_time(), options.time_limit,
                                options.node ? *options.node : (task.empty() ? "1" : task),
                                without_country_code(number.digits, options.country_code)};
  const std::string line = caller_line_text(fields);
  // The line that ends a call empties a batch file that is there; making one is the caller-ID
  // source's part, so that a node that has none stays without, for check to find.
  const WriteOutcome outcome = write_caller_line(task, line, !options.no_number);
  if (!outcome.written) fail(exit_not_written, not_written_message(outcome));
  // A missing batch file counts as written, so this is tested after the failure above. It returns
  // before --show, since there is no line in a file to print.
  if (outcome.left_missing) {
    write_message(messages, state_of(outcome.batch_file).host_path +
                                ": there is no node batch file, and none is made: no caller-ID "
                                "source writes one for this node (ploven check names it)");
    return exit_ok;
  }
  if (options.show) std::cout << outcome.batch_file << ": " << line << "\n";
  // Exit code 1 tells a wrapper that the line is in place but the source failed; 3 would mean that
  // the line is not.
  return source_failed ? exit_findings : exit_ok;
}

// Exit code 0 or 1 only for a line written: whatever else ends the run (a run-time error that
// stops the program, an exception) ends it with exit code 3, the line not written.
int run_callerline(const CallerLineOptions& options, const Messages& messages) {
  // Set before any work, so that a stop at any later point already finds this code.
  process_frame().exit_code = exit_not_written;
  try {
    return write_line(options, messages);
  } catch (const std::exception& error) {
    // Failure does not derive from std::exception, so what fail() throws inside write_line passes
    // by this handler and keeps its own code, such as 2 for a bad task. Other standard exceptions
    // become exit code 3 here.
    fail(exit_not_written, std::string(error.what()) + ": the caller line was not written");
  }
}

}  // namespace

// Only declares the options; nothing is read or written until the returned function runs.
Command add_callerline_command(CLI::App& app) {
  CLI::App* command = app.add_subcommand(
      "callerline",
      "Write the caller line of one node (REM CID <date> <time limit> <time> <node> <number>) "
      "into the batch file its door reads, from one caller-ID source. A withheld or unknown "
      "number gives a line with no number, so that no caller is verified by an old one. Exit "
      "code 3: the line was not written (a full disk): the old line's digits are overwritten "
      "with blanks where they can be, and no door should run on this call.");
  // CLI11 keeps references to these fields and fills them at parsing, after this function has
  // returned. The two lambdas returned below share ownership and keep the struct alive until then.
  auto options = std::make_shared<CallerLineOptions>();
  command
      ->add_option("-C,--directory", options->directory,
                   "The node's directory: the one that holds its PLOVEN.CFG, where the door "
                   "runs (default: the current one)")
      ->check(CLI::ExistingDirectory);
  command->add_option("--task", options->task,
                      "The node's task number in DERIZ<task>.BAT (default: $TASK; none: "
                      "DERIZ.BAT)");
  // Takes "0" to "9999"; the default 60 is text as well, since the field is written as text.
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

  // --keep-minutes and --no-number belong to this group although they read no number: that makes
  // each of them exclude the real sources.
  CLI::Option_group* source =
      command->add_option_group("source", "Where the number comes from (exactly one)");
  source->add_option("--number", options->number,
                     "The number as given (digits; P, O, PRIVATE, none or empty: no number)");
  source->add_flag("--caller-id-env", options->caller_id_environment,
                   "mgetty's CALLER_ID from the environment, in any of the forms mgetty "
                   "passes (none, or unset: no number)");
  source
      ->add_option("--caller-id", options->caller_id,
                   "mgetty's CALLER_ID as login.config's \\Y passes it to the login program "
                   "(give it as --caller-id=VALUE; none, or empty: no number)")
      ->expected(0, 1);  // mgetty's \Y is empty when the number line is
  source->add_option("--modem-report", options->modem_report,
                     "A modem's caller-ID report with its NMBR = (or NMBR=, DDN_NMBR=, +CLIP:) "
                     "line, from FILE or - for standard input (P, O: no number; a report that "
                     "cannot be read: no number, exit code 1)");
  source->add_option("--synchronet-client", options->synchronet_client,
                     "The client report of Synchronet's script module (PROTOCOL, PEER, PORT, "
                     "TERMINAL and CID lines) from FILE: a number only for a call through a "
                     "modem front end named with --front-end");
  source->add_flag("--no-number", options->no_number,
                   "A line with no number: the call is over, or the node has no caller-ID source");
  source->add_flag("--keep-minutes", options->keep_minutes,
                   "No new line: where the door would cut a newly verified caller's minutes "
                   "(line 19 of the drop file) below what he has, raise the time limit of the "
                   "node's caller line (field 4, and nothing else) to his minutes plus the "
                   "node's used minutes; exit code 3: it could not be raised, run no door");
  // Stands outside the group, which admits a single option, so that it can go together with
  // --synchronet-client.
  command->add_option("--front-end", options->front_ends,
                      "With --synchronet-client: ADDRESS:PORT of a modem front end (SEXPOTS), the "
                      "address its connections come from and the board's port it connects to; "
                      "may be given more than once");
  // In CLI11 a positive count means exactly that many, so giving no source is a usage error just
  // as giving two is.
  source->require_option(1);

  // The last function gives run_command the directory whose owner it works as before the run
  // starts.
  return {command,
          [options](const Messages& messages) { return run_callerline(*options, messages); },
          [options] { return options->directory; }};
}

}  // namespace ploven::sysop
