// ploven remove: every register line of a number goes, safely while doors and the rebuild run.
// The register is locked as the doors' appends lock it (and made sure of: still the file that its
// name names), read, written anew to a scratch file beside it and put in its place in one step,
// and only then let go. Every writer that waited for the lock finds another file under the name
// and appends to that one. The number goes on the removal list first, under the same lock and
// marked pending until the new register is in place, so that no rebuild puts it back from the
// call log and no kill leaves half a removal.
#include <iostream>
#include <memory>

#include "door/door_files.h"
#include "rebuild/removal_list.h"
#include "support/channels/channel.h"
#include "support/channels/file_entries.h"
#include "support/channels/textfile.h"
#include "support/host/host.h"
#include "support/host/host_access.h"
#include "support/host/whole_file.h"
#include "support/run/door_frame.h"
#include "support/run/runtime.h"
#include "support/values/dos_name.h"
#include "support/values/number_key.h"
#include "sysop/commands.h"
#include "sysop/error_meanings.h"
#include "sysop/node_config.h"
#include "sysop/register_lines.h"
#include "sysop/removal_note.h"
#include "sysop/visible.h"

namespace ploven::sysop {
namespace {

constexpr std::int16_t scratch_channel = 1;

struct RemoveOptions {
  std::string number;
  std::string config_directory = ".";
};

bool read_locked(host::File& file, std::string& bytes) {
  std::uint64_t size = 0;
  if (host::file_size(file, size) != DosError::none) return false;
  bytes.assign(static_cast<std::size_t>(size), '\0');
  std::size_t got = 0;
  if (host::read_file_at(file, 0, {reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()},
                         got) != DosError::none) {
    return false;
  }
  bytes.resize(got);
  return true;
}

// Writes the bytes to a new scratch file beside the register and puts it in the register's
// place. Where the host does not replace a file that is open (Windows, while doors hold the
// register open), the locked register is written over in place instead, and the scratch file,
// which holds the whole new register until then, goes only afterwards. The scratch file goes
// again when anything fails.
void replace_register(const DoorFrameScope& frame, host::File& locked,
                      const std::string& register_name, std::string_view bytes) {
  const bool replaced = step([&] {
    open_scratch_output(scratch_channel, directory_prefix(register_name), scratch_stem,
                        scratch_extension);
    write_text(scratch_channel, bytes);
    replace_file(scratch_channel, register_name);
  });
  const std::int16_t error = frame.last_error();
  const bool written_whole = !replaced && open_channels().contains(scratch_channel);
  const bool done =
      replaced ||
      (written_whole &&
       (error == errors::permission_denied || error == errors::path_file_access_error) &&
       write_end_at(locked, 0, bytes));
  step([&] { discard_scratch(scratch_channel); });
  if (!done) {
    fail(exit_findings, register_name +
                            ": cannot be replaced: " + std::string(error_meaning(error)) +
                            " (the disk full, or no right to write in its directory)");
  }
}

int remove(const RemoveOptions& options) {
  Outcome<NodeFiles> read = read_node_files(options.config_directory);
  if (read.problem) fail(exit_findings, *read.problem);
  const NodeFiles files = std::move(read.value);
  const DoorFrameScope frame;
  // A register that is a link stays one: the file it leads to is the one rewritten.
  host::LinkTarget link;
  if (const DosError error = host::link_target(files.register_name, link);
      error != DosError::none) {
    if (link.where_others_write) {
      fail(exit_findings, files.register_name +
                              ": is a link in a directory that other users can write in, which "
                              "ploven never writes through; remove the number from the file it "
                              "leads to by hand");
    }
    if (link.is_link && error == DosError::access_denied) {
      fail(exit_findings, files.register_name +
                              ": is a link, which ploven does not follow on this host; remove the "
                              "number from the file it leads to by hand");
    }
    if (link.is_link) {
      fail(exit_findings, files.register_name + ": is a link that leads to no file");
    }
    fail(exit_findings, files.register_name + ": " +
                            std::string(presence_failure(error, "cannot be opened for writing")));
  }
  // A new file would take only this one name: the others would keep the old register.
  if (link.names > 1) {
    fail(exit_findings, files.register_name + ": has " + std::to_string(link.names) +
                            " names (hard links), and a new register would take this one alone; "
                            "remove the number with a single name, or by hand");
  }
  const bool is_link = link.is_link;
  // A plain register keeps its name as the board gives it, in the messages too.
  const std::string target = is_link ? link.host_path : files.register_name;
  host::File file;
  if (host::open_existing(target, host::Access::read_write, host::Share::compatibility, file) !=
      DosError::none) {
    fail(exit_findings, target + ": cannot be opened for writing");
  }
  bool reopened = false;
  if (host::lock_named_file(target, host::Access::read_write, host::Share::compatibility, file,
                            append_lock_wait, reopened) != DosError::none) {
    fail(exit_findings, target + ": stays locked by another program; try again");
  }
  // The scratch files of removes that were killed; one in use is another remove's, which waits
  // for this one's lock.
  step(
      [&] { delete_abandoned_scratch(directory_prefix(target), scratch_stem, scratch_extension); });
  std::string bytes;
  if (!read_locked(file, bytes)) {
    fail(exit_findings, target + ": cannot be read");
  }
  const TextLines lines = appended_lines(bytes);
  const std::string number = number_key(options.number);
  const std::string list_name =
      std::string(directory_prefix(files.register_name)) + std::string(removal_list_name);
  host::EntryAccess register_access;
  host::access_of(target, register_access);
  // Opened first: a removal that a killed remove left pending is settled even when this one
  // finds nothing to remove.
  RemovalNote note(list_name, number, lines, register_access);
  int removed = 0;
  const std::string kept = without_number(lines, number, removed);
  if (removed == 0) fail(exit_findings, number + " is not in " + files.register_name);
  try {
    note.begin();
    replace_register(frame, file, target, kept);
  } catch (const Failure&) {
    note.take_back();
    throw;
  }
  // Should the mark stay, the number counts as listed while the register lacks it.
  note.finish();
  std::cout << "Removed " << removed << (removed == 1 ? " line" : " lines") << " of " << number
            << " from " << files.register_name;
  if (is_link) std::cout << " (the file " << target << " that it links to)";
  std::cout << "; the caller is verified again on the next call.\n";
  if (!lines.cut_line.empty()) {
    std::cout << "Dropped as well: the cut last line \"" << visible(lines.cut_line)
              << "\", the start of a line that a killed program did not finish.\n";
  }
  std::cout << "vornaq leaves it out from now on: " << list_name
            << " lists it (delete its line there to let vornaq take it from the call log).\n";
  // The lock goes with the old file's handle, after the new register is in place.
  return exit_ok;
}

}  // namespace

Command add_remove(CLI::App& app) {
  auto options = std::make_shared<RemoveOptions>();
  CLI::App* command = app.add_subcommand(
      "remove",
      "Remove every register line of a number, safely while doors and vornaq run; the caller is "
      "verified again on the next call, and vornaq does not put the number back");
  command
      ->add_option("NUMBER", options->number, "The number; blanks, dashes, dots and parentheses go")
      ->required()
      ->check(telephone_number());
  command->add_option("--config", options->config_directory, "The directory of a node's PLOVEN.CFG")
      ->capture_default_str();
  return {command, [options](const Messages&) { return remove(*options); },
          [options] { return options->config_directory; }};
}

}  // namespace ploven::sysop
