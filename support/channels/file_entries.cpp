// Renaming, replacing and deleting files by their DOS names.
#include "support/channels/file_entries.h"

#include <algorithm>
#include <string>
#include <vector>

#include "support/channels/channel.h"
#include "support/channels/dos_failure.h"
#include "support/channels/run_files.h"
#include "support/host/host.h"
#include "support/values/dos_name.h"

namespace ploven {
namespace {

// Renames, replaces and deletes files through the run's effects, resolving the callers' names with
// based_name. A scratch file open on a channel ends in one of two ways: replace_file puts it in
// another's place, or discard_scratch removes it; delete_abandoned_scratch clears those that
// earlier runs left. Failures become run-time errors, save the codes that a function expects.
constexpr std::size_t delete_name_limit = 256;
constexpr std::size_t rename_name_limit = 127;

}  // namespace

void rename_file(std::string_view old_name, std::string_view new_name, const Site& site) {
  for (const std::string_view name : {new_name, old_name}) {
    if (name.size() > rename_name_limit || has_wildcard(name))
      runtime_error(errors::bad_file_name, site);
  }
  std::string old_path;
  bool exists = false;
  // Checked before the new name's emptiness, so a missing old file raises file_not_found even when
  // both are wrong.
  if (old_name.empty() ||
      host::resolve_name(based_name(old_name), old_path, exists) != DosError::none || !exists) {
    runtime_error(errors::file_not_found, site);
  }
  const DosError error = new_name.empty()
                             ? DosError::path_not_found
                             : effects().rename(based_name(old_name), based_name(new_name));
  // A refused rename is reported as a name already taken, whatever the cause of the refusal.
  if (error == DosError::access_denied) runtime_error(errors::file_already_exists, site);
  check_dos_call(error, site);
}

void replace_file(std::int16_t channel_number, std::string_view to, const Site& site) {
  Channel& channel = open_channel(channel_number, site);
  if (channel.mode() != ChannelMode::output || channel.name.empty())
    runtime_error(errors::bad_file_mode, site);
  if (to.empty() || to.size() > open_name_limit || has_wildcard(to))
    runtime_error(errors::bad_file_name, site);
  // The effects need the scratch file still open on the channel, so the close comes after. A
  // failure raises before it and leaves the channel open for discard_scratch.
  check_dos_call(effects().replace(channel, based_name(to)), site);
  close_channel(channel_number, site);
}

void discard_scratch(std::int16_t channel_number, const Site& site) {
  const auto found = open_channels().find(channel_number);
  // A channel that is not open is no error, so a cleanup may call this after replace_file has
  // closed it.
  if (found == open_channels().end()) return;
  // A copy, since the entry that holds the name does not outlast the close.
  const std::string name = found->second.name;
  close_channel(channel_number, site);
  // Once closed the file is nobody's; it may also be gone already.
  if (const DosError error = effects().remove_unused(name); error != DosError::file_not_found)
    check_dos_call(error, site);
}

void delete_abandoned_scratch(std::string_view directory, std::string_view stem,
                              std::string_view extension, const Site& site) {
  // The host cuts a name at a NUL byte: such a directory would have the search look for
  // another name.
  if (directory.find('\0') != std::string_view::npos) runtime_error(errors::bad_file_name, site);
  const std::string host_directory = based_name(directory);
  const std::string pattern = host_directory + std::string(stem) +
                              std::string(scratch_digits, '?') + std::string(extension);
  std::vector<std::string> found;
  const DosError error = effects().find_files(pattern, host::FindKind::normal, found);
  // Finding no leftovers is the usual case here, while delete_file raises for it.
  if (error == DosError::no_more_files || error == DosError::file_not_found) return;
  check_dos_call(error, site);
  for (const std::string& entry : found) {
    // In use: another run's, which it removes itself. Not a plain file, or gone: not a leftover.
    const DosError deleted = effects().remove_unused(host_directory + entry);
    if (deleted != DosError::none && deleted != DosError::sharing_violation &&
        deleted != DosError::access_denied && deleted != DosError::file_not_found) {
      raise_dos_failure(deleted, site);
    }
  }
}

void delete_file(std::string_view name, const Site& site) {
  if (name.empty()) runtime_error(errors::bad_argument, site);
  // A longer name is cut without an error: of 300 characters the first 256 count.
  std::string pattern(name.substr(0, std::min(name.size(), delete_name_limit)));
  // A bare drive or directory means all its files: "C:\DOOR\" becomes "C:\DOOR\*.*".
  if (pattern.ends_with(':') || pattern.ends_with('\\') || pattern.ends_with('/')) pattern += "*.*";

  std::vector<std::string> found;
  const DosError error = effects().find_files(based_name(pattern), host::FindKind::normal, found);
  if (error == DosError::no_more_files || error == DosError::file_not_found)
    runtime_error(errors::file_not_found, site);
  check_dos_call(error, site);
  if (found.empty()) runtime_error(errors::file_not_found, site);

  // The entries found carry no directory, so the pattern's own is put before each: "C:\DOOR\*.BAK"
  // gives "C:\DOOR\".
  const std::size_t directory_end = pattern.find_last_of("\\/:");
  const std::string directory = based_name(
      directory_end == std::string::npos ? std::string() : pattern.substr(0, directory_end + 1));
  // The first failure raises and ends the loop; files removed before it stay removed.
  for (const std::string& entry : found) check_dos_call(effects().remove(directory + entry), site);
}

}  // namespace ploven
