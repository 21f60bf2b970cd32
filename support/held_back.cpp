// The record of a held-back run: private copies stand in for the files it writes, and the file
// entries it would replace, make or delete are noted with their bytes before and after.
#include "support/held_back.h"

#include <algorithm>

#include "support/process_frame.h"

namespace ploven {
namespace {

// Keeps a held-back run's view of the disk in the list of HeldChange entries, looked up by
// resolved host path. An entry starts with equal old and new bytes; later operations alter only
// the new ones, so comparing the two shows the net effect. Opening a file hands out a private copy
// of the new bytes, and record_held_file must read that copy back while it is still open, or its
// writes are lost to the record. Replace, delete and rename edit the entries directly.
DosError read_whole(host::File& file, std::string& bytes) {
  std::uint64_t size = 0;
  if (const DosError error = host::file_size(file, size); error != DosError::none) return error;
  bytes.assign(static_cast<std::size_t>(size), '\0');
  std::size_t done = 0;
  // A read may return less than asked, so the loop goes on until the size is reached. If the file
  // shrank meanwhile, a read of 0 bytes ends it: with size 10 and 6 bytes got, the text is cut to
  // 6, leaving no NUL padding.
  while (done < bytes.size()) {
    std::size_t got = 0;
    if (const DosError error = host::read_file_at(
            file, done, {reinterpret_cast<std::uint8_t*>(bytes.data()) + done, bytes.size() - done},
            got);
        error != DosError::none) {
      return error;
    }
    if (got == 0) break;
    done += got;
  }
  bytes.resize(done);
  return DosError::none;
}

DosError read_named(std::string_view name, std::string& bytes) {
  host::File file;
  if (const DosError error =
          host::open_existing(name, host::Access::read, host::Share::deny_none, file);
      error != DosError::none) {
    return error;
  }
  return read_whole(file, bytes);
}

// The record must exist, as held_back() is dereferenced unchecked. The pointer returned goes into
// the vector, so adding another entry may invalidate it.
HeldChange* change_of(const std::string& path) {
  std::vector<HeldChange>& changes = held_back()->changes;
  const auto found = std::find_if(changes.begin(), changes.end(),
                                  [&](const HeldChange& change) { return change.file == path; });
  return found == changes.end() ? nullptr : &*found;
}

// The record of the file at `path`, made on its first touch with the bytes it has now.
DosError touch(std::string_view name, const std::string& path, bool exists, HeldChange*& change) {
  change = change_of(path);
  // A file already recorded is not read again; its old bytes stay those of the first touch,
  // whatever has been recorded since.
  if (change != nullptr) return DosError::none;
  HeldChange fresh{path, std::nullopt, std::nullopt};
  if (exists) {
    std::string bytes;
    if (const DosError error = read_named(name, bytes); error != DosError::none) return error;
    fresh.old_bytes = bytes;
    fresh.new_bytes = bytes;
  }
  // Added only after the read succeeded, so a failed touch leaves no half-filled entry. A missing
  // file gets an entry with neither old nor new bytes.
  held_back()->changes.push_back(std::move(fresh));
  change = &held_back()->changes.back();
  return DosError::none;
}

DosError private_copy(std::string_view bytes, host::File& file) {
  host::File copy;
  if (const DosError error = host::create_private_file(copy); error != DosError::none) return error;
  std::size_t written = 0;
  if (const DosError error = host::write_file_at(
          copy, 0, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, written);
      error != DosError::none) {
    return error;
  }
  // A full disk shows as a short count without an error, so the count is checked too. `file` is
  // assigned only once the copy is complete.
  if (written < bytes.size()) return DosError::handle_disk_full;
  file = std::move(copy);
  return DosError::none;
}

}  // namespace

HeldBack* held_back() { return process_frame().held_back; }

// An absent file and an empty one differ here: making an empty file goes from none to "" and is
// kept, while a file made and then removed goes from none to none and drops out.
std::vector<HeldChange> real_changes(const HeldBack& record) {
  std::vector<HeldChange> changes;
  for (const HeldChange& change : record.changes) {
    if (change.old_bytes != change.new_bytes) changes.push_back(change);
  }
  return changes;
}

DosError hold_file(std::string_view name, host::Access access, host::Share share, host::File& file,
                   std::string& held_path) {
  std::string path;
  bool exists = false;
  if (const DosError error = host::resolve_name(name, path, exists); error != DosError::none)
    return error;
  HeldChange* change = change_of(path);
  // Only the first touch tries the real file. Afterwards the record decides, since the run may
  // have made or removed the file without the disk showing it.
  if (change == nullptr && exists) {
    // The real open tells whether the run may write the file; it changes nothing.
    host::File real;
    if (const DosError error = host::open_existing(name, access, share, real);
        error != DosError::none) {
      return error;
    }
    if (host::is_character_device(real)) {
      file = std::move(real);
      // With an empty path, record_held_file finds no entry at the close and records nothing for
      // the device.
      held_path.clear();
      return DosError::none;
    }
  }
  if (const DosError error = touch(name, path, exists, change); error != DosError::none)
    return error;
  if (!change->new_bytes) change->new_bytes = std::string();  // removed before, made again
  // The copy comes from the recorded bytes, not the disk, so a second open sees what an earlier
  // channel wrote and closed.
  if (const DosError error = private_copy(*change->new_bytes, file); error != DosError::none)
    return error;
  held_path = path;
  return DosError::none;
}

// A name counts as taken if the disk or the record knows it, even one recorded as deleted. No
// entry is made here.
DosError hold_new_file(std::string_view name, host::File& file) {
  std::string path;
  bool exists = false;
  if (const DosError error = host::resolve_name(name, path, exists); error != DosError::none)
    return error;
  if (exists || change_of(path) != nullptr) return DosError::file_exists;
  return private_copy("", file);
}

// The whole content replaces the recorded bytes, so of two copies of one file the last one
// recorded wins. A path without an entry is no error.
DosError record_held_file(const std::string& held_path, host::File& file) {
  HeldChange* change = change_of(held_path);
  if (change == nullptr) return DosError::none;
  std::string bytes;
  if (const DosError error = read_whole(file, bytes); error != DosError::none) return error;
  change->new_bytes = std::move(bytes);
  return DosError::none;
}

DosError record_replace(host::File& from, std::string_view to) {
  std::string path;
  bool exists = false;
  if (const DosError error = host::resolve_name(to, path, exists); error != DosError::none)
    return error;
  std::string bytes;
  // Read before the target is touched, so a failure here leaves the record unchanged.
  if (const DosError error = read_whole(from, bytes); error != DosError::none) return error;
  HeldChange* change = nullptr;
  if (const DosError error = touch(to, path, exists, change); error != DosError::none) return error;
  change->new_bytes = std::move(bytes);
  return DosError::none;
}

DosError record_delete(std::string_view name) {
  std::string path;
  bool exists = false;
  if (const DosError error = host::resolve_name(name, path, exists); error != DosError::none)
    return error;
  HeldChange* change = change_of(path);
  // Missing on disk is not enough to fail: a file the run itself made exists only in the record
  // and can be deleted there.
  if (change == nullptr && !exists) return DosError::file_not_found;
  if (const DosError error = touch(name, path, exists, change); error != DosError::none)
    return error;
  // Already removed within this run, so a second delete fails as it would on disk.
  if (!change->new_bytes) return DosError::file_not_found;
  change->new_bytes.reset();
  return DosError::none;
}

// A rename becomes two changes: the old path loses its bytes and the new path gains them.
DosError record_rename(std::string_view old_name, std::string_view new_name) {
  std::string old_path, new_path;
  bool old_exists = false, new_exists = false;
  if (const DosError error = host::resolve_name(old_name, old_path, old_exists);
      error != DosError::none) {
    return error;
  }
  if (const DosError error = host::resolve_name(new_name, new_path, new_exists);
      error != DosError::none) {
    return error;
  }
  if (new_exists) return DosError::access_denied;
  HeldChange* old_change = nullptr;
  if (const DosError error = touch(old_name, old_path, old_exists, old_change);
      error != DosError::none) {
    return error;
  }
  if (!old_change->new_bytes) return DosError::file_not_found;
  // Both the copy and the reset must come before the second touch, which may add an entry, move
  // the vector's storage and leave old_change dangling.
  const std::string bytes = *old_change->new_bytes;
  old_change->new_bytes.reset();
  HeldChange* new_change = nullptr;
  if (const DosError error = touch(new_name, new_path, false, new_change);
      error != DosError::none) {
    return error;
  }
  new_change->new_bytes = bytes;
  return DosError::none;
}

// Looks only, deleting nothing. Every failure, such as a file in use or missing, comes out as
// false.
bool would_delete_unused(std::string_view name) {
  return host::delete_unused_file(name, true) == DosError::none;
}

}  // namespace ploven
