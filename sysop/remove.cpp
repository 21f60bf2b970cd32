// ploven remove: every register line of a number goes, safely while doors run. The register is
// locked as the doors' appends lock it, read, written anew to a scratch file beside it and put
// in its place in one step, and only then let go: a door that appends meanwhile waits for the
// lock and then appends to the new register (its append opens the register again when another
// file has taken its name).
#include <cstdio>
#include <iostream>
#include <memory>
#include <random>

#include "support/channel.h"
#include "support/host.h"
#include "sysop/commands.h"
#include "sysop/node_config.h"
#include "sysop/register_lines.h"

namespace ploven::sysop {
namespace {

constexpr int scratch_attempts = 16;

struct RemoveOptions {
  std::string number;
  std::string config_directory = ".";
};

bool fail(const std::string& file, std::string_view reason) {
  std::cerr << "ploven remove: " << file << ": " << reason << "\n";
  exit_code() = exit_findings;
  return false;
}

std::string directory_of(const std::string& name) {
  const std::size_t end = name.find_last_of("\\/:");
  return end == std::string::npos ? std::string() : name.substr(0, end + 1);
}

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

bool write_whole(host::File& file, std::string_view bytes) {
  std::size_t written = 0;
  return host::write_file_at(file, 0,
                             {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                             written) == DosError::none &&
         written == bytes.size() && host::truncate_file(file, bytes.size()) == DosError::none &&
         host::flush_file(file) == DosError::none;
}

// Writes the bytes to a new scratch file beside the register and puts it in the register's
// place. Where the host does not replace a file that is open (Windows, while doors hold the
// register open), the locked register is written over in place instead, and the scratch file,
// which holds the whole new register until then, goes only afterwards. The scratch file goes
// again when anything fails.
bool replace_register(host::File& locked, const std::string& register_name,
                      std::string_view bytes) {
  std::random_device numbers;
  host::File scratch;
  std::string scratch_name;
  DosError error = DosError::file_exists;
  for (int attempt = 0; attempt < scratch_attempts && error == DosError::file_exists; ++attempt) {
    char digits[4];
    std::snprintf(digits, sizeof digits, "%03X", static_cast<unsigned>(numbers() % 0x1000));
    scratch_name = directory_of(register_name) + "PLOV" + digits + ".TMP";
    error = host::create_new_file(scratch_name, scratch);
  }
  if (error != DosError::none) return fail(scratch_name, "cannot make the new register");
  const bool written = write_whole(scratch, bytes);
  const DosError replaced =
      written ? host::replace_entry(scratch, scratch_name, register_name) : DosError::none;
  const bool done =
      written && (replaced == DosError::none || ((replaced == DosError::access_denied ||
                                                  replaced == DosError::sharing_violation) &&
                                                 write_whole(locked, bytes)));
  scratch = host::File();
  if (!done || replaced != DosError::none) host::delete_unused_file(scratch_name);
  if (!done) return fail(register_name, "cannot be replaced (the disk full, or no right to write)");
  return true;
}

void remove(const RemoveOptions& options) {
  NodeFiles files;
  std::string reason;
  if (!read_node_files(options.config_directory, files, reason)) {
    std::cerr << "ploven remove: " << reason << "\n";
    exit_code() = exit_findings;
    return;
  }
  host::File file;
  if (host::open_existing(files.register_name, host::Access::read_write, host::Share::compatibility,
                          file) != DosError::none) {
    fail(files.register_name, "cannot be opened for writing");
    return;
  }
  if (host::lock_file(file, append_lock_wait) != DosError::none) {
    fail(files.register_name, "stays locked by another program; try again");
    return;
  }
  std::string bytes;
  if (!read_locked(file, bytes)) {
    fail(files.register_name, "cannot be read");
    return;
  }
  int removed = 0;
  const std::string kept = without_number(appended_lines(bytes), options.number, removed);
  if (removed == 0) {
    std::cerr << "ploven remove: " << register_form(options.number) << " is not in "
              << files.register_name << "\n";
    exit_code() = exit_findings;
    return;
  }
  if (!replace_register(file, files.register_name, kept)) return;
  std::cout << "Removed " << removed << (removed == 1 ? " line" : " lines") << " of "
            << register_form(options.number) << " from " << files.register_name
            << "; the caller is verified again on the next call.\n";
  // The lock goes with the old file's handle, after the new register is in place.
}

}  // namespace

void add_remove(CLI::App& app) {
  auto options = std::make_shared<RemoveOptions>();
  CLI::App* command = app.add_subcommand(
      "remove",
      "Remove every register line of a number, safely while doors run; the caller is verified "
      "again on the next call");
  command->add_option("NUMBER", options->number, "The number; dashes, blanks and parentheses go")
      ->required()
      ->check(telephone_number());
  command->add_option("--config", options->config_directory, "The directory of a node's PLOVEN.CFG")
      ->capture_default_str();
  command->callback([options] { remove(*options); });
}

}  // namespace ploven::sysop
