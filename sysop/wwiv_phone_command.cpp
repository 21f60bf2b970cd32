// ploven wwiv-phone: reads one user's record from WWIV's user list (user.lst) and gives the data
// phone in it, to standard output or on line 13 of a drop file, where the door reads the data
// phone: a WWIV whose door.sys has the real name there instead gets the user's own number back
// in its place. The phone is what the user typed: it is refused unless it is printable, and it is
// shown to a terminal as every caller text is.
#include "sysop/wwiv_phone_command.h"

#include <array>
#include <cstdint>
#include <iostream>
#include <memory>
#include <span>
#include <string>

#include "door/door_files.h"
#include "support/channels/file_entries.h"
#include "support/channels/textfile.h"
#include "support/host/host.h"
#include "support/host/whole_file.h"
#include "support/run/door_frame.h"
#include "support/run/runtime.h"
#include "support/values/dos_name.h"
#include "sysop/dropfile_command.h"
#include "sysop/error_meanings.h"
#include "sysop/line_replacement.h"
#include "sysop/visible.h"
#include "sysop/wwiv_user_record.h"

namespace ploven::sysop {
namespace {

struct WwivPhoneOptions {
  std::string users;
  int user = 0;
  std::string into;
  bool visible = false;
};

// The line of the drop file that the door reads the data phone from.
constexpr int data_phone_line = 13;

// A drop file larger than this is no drop file.
constexpr std::size_t max_drop_file_size = 64 * 1024;

constexpr std::int16_t scratch_channel = 1;

std::string meaning_of(DosError error) {
  return std::string(error_meaning(runtime_error_number(error)));
}

std::string user_record(const WwivPhoneOptions& options) {
  host::File file;
  DosError error =
      host::open_existing(options.users, host::Access::read, host::Share::deny_none, file);
  std::array<std::uint8_t, wwiv_user_record_length> record{};
  std::size_t got = 0;
  if (error == DosError::none)
    error = host::read_file_at(file, wwiv_user_offset(options.user), record, got);
  if (error != DosError::none)
    fail(exit_findings, options.users + " cannot be read: " + meaning_of(error));
  if (got < record.size()) {
    fail(exit_findings, options.users + " holds no record of user " + std::to_string(options.user));
  }
  return std::string(reinterpret_cast<const char*>(record.data()), record.size());
}

// Puts `phone` on the data phone's line of the drop file, in one step: a reader (the door) sees
// the old file or the new one whole, and a failure leaves the old one.
void put_on_data_phone_line(const std::string& drop_file, const std::string& phone) {
  std::string bytes;
  if (const DosError error = read_whole_file(drop_file, bytes, max_drop_file_size);
      error != DosError::none) {
    fail(exit_findings, drop_file + " cannot be read: " + meaning_of(error));
  }
  if (bytes.size() > max_drop_file_size)
    fail(exit_findings, drop_file + " is larger than 64 KiB: not a drop file");
  const auto replaced = with_line_replaced(bytes, data_phone_line, phone);
  if (!replaced) fail(exit_findings, drop_file + " has no line 13");
  const DoorFrameScope frame;
  // The scratch file goes beside the drop file: its name up to the last separator.
  const std::string directory(directory_prefix(drop_file));
  step([&] { delete_abandoned_scratch(directory, scratch_stem, scratch_extension); });
  const bool written = step([&] {
    open_scratch_output(scratch_channel, directory, scratch_stem, scratch_extension);
    write_text(scratch_channel, *replaced);
    replace_file(scratch_channel, drop_file);
  });
  const std::int16_t error = frame.last_error();
  step([&] { discard_scratch(scratch_channel); });
  if (!written) {
    fail(exit_findings, drop_file + " cannot be rewritten: " + std::string(error_meaning(error)) +
                            " (the disk full, or no right to write in its directory)");
  }
}

int run_wwiv_phone(const WwivPhoneOptions& options) {
  const WwivDataPhone found = wwiv_data_phone(user_record(options));
  if (found.phone.empty()) {
    fail(exit_findings, "user " + std::to_string(options.user) + " in " + options.users +
                            ": no data phone: " + found.why_none);
  }
  if (!options.into.empty()) {
    put_on_data_phone_line(options.into, found.phone);
    return exit_ok;
  }
  std::cout << for_standard_output(found.phone, options.visible) << "\n";
  return exit_ok;
}

}  // namespace

Command add_wwiv_phone_command(CLI::App& app) {
  CLI::App* command = app.add_subcommand(
      "wwiv-phone",
      "Print a WWIV user's data phone from WWIV's user list (user.lst in its data directory), or "
      "with --into put it on line 13 of a drop file, where the door reads the data phone. A "
      "phone that is not printable text is refused.");
  auto options = std::make_shared<WwivPhoneOptions>();
  command->add_option("USERS", options->users, "WWIV's user list, user.lst")->required();
  command->add_option("--user", options->user, "The user number")
      ->required()
      ->check(CLI::Range(1, wwiv_last_user));
  command->add_option("--into", options->into,
                      "The drop file (DOOR.SYS) whose line 13 gets the data phone, every other "
                      "byte kept");
  command->add_flag("--visible", options->visible,
                    "Show the phone as on a terminal (blanks as \u00b7) wherever the output goes");
  return {command, [options](const Messages&) { return run_wwiv_phone(*options); },
          [options] {
            return directory_of_file(options->into.empty() ? options->users : options->into);
          }};
}

}  // namespace ploven::sysop
