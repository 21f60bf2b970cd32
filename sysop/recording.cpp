// The recording of a run's effects: edits over the real files, which are opened to read only
// (and, where the run writes, with the run's access, to tell whether it may and to test locks).
#include "sysop/recording.h"

#include <algorithm>
#include <cstring>

namespace ploven::sysop {
namespace {

// A rule that is not set forbids nothing.
DosError check(const std::function<DosError(const std::string&)>& rule, const std::string& path) {
  return rule ? rule(path) : DosError::none;
}

// The file made anew: no real bytes in it.
void make_empty(FileEdit& edit) {
  // What the file was before (`existed`, `old_size`, `old_file`) stays untouched, as changes_file
  // still measures against it.
  edit.exists = true;
  edit.source.clear();
  edit.source_file.reset();
  edit.kept = 0;
  edit.added.clear();
}

// `to` gets the bytes of `from`, which is gone.
void move_bytes(FileEdit& from, FileEdit& to) {
  // Afterwards `source` can name another file than `file`: the kept bytes are still read through
  // the handle of the file they came from, which both edits share. Only the flag of `from`
  // changes, so its own earlier state can still be compared.
  to.exists = true;
  to.source = from.source;
  to.source_file = from.source_file;
  to.kept = from.kept;
  to.added = from.added;
  from.exists = false;
}

}  // namespace

// An edited file is the first `kept` bytes of its source followed by `added`. With 100 kept and 20
// added, a read of 30 bytes at offset 90 takes 10 from the source in the first round and 20 from
// `added` in the second.
DosError read_edited(const FileEdit& edit, std::uint64_t offset, std::span<std::uint8_t> buffer,
                     std::size_t& got) {
  got = 0;
  while (got < buffer.size()) {
    const std::uint64_t at = offset + got;
    if (at < edit.kept) {
      const std::size_t wanted =
          static_cast<std::size_t>(std::min<std::uint64_t>(edit.kept - at, buffer.size() - got));
      std::size_t part = 0;
      if (const DosError error =
              host::read_file_at(*edit.source_file, at, buffer.subspan(got, wanted), part);
          error != DosError::none) {
        return error;
      }
      got += part;
      if (part < wanted) break;  // the real file has shrunk meanwhile
      continue;
    }
    const std::uint64_t in_added = at - edit.kept;
    // The end of the file is no error: the caller sees it from `got` being smaller than the
    // buffer.
    if (in_added >= edit.added.size()) break;
    const std::size_t part = static_cast<std::size_t>(
        std::min<std::uint64_t>(edit.added.size() - in_added, buffer.size() - got));
    std::memcpy(buffer.data() + got, edit.added.data() + in_added, part);
    got += part;
  }
  return DosError::none;
}

DosError edited_bytes(const FileEdit& edit, std::string& bytes) {
  // Sized for the whole file first, then cut to what was read, so after an error `bytes` holds
  // just the part that was reached.
  bytes.assign(static_cast<std::size_t>(edit.kept) + edit.added.size(), '\0');
  std::size_t got = 0;
  const DosError error =
      read_edited(edit, 0, {reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()}, got);
  bytes.resize(got);
  return error;
}

bool changes_file(const FileEdit& edit) {
  // The tests run from cheap to dear, and the disk is read only when none of them decides. A file
  // both made and removed by the run has the two flags equal and counts as no change.
  if (edit.existed != edit.exists) return true;
  if (!edit.exists) return false;
  // Bytes that came from another file, or a file made anew, count as a change without being
  // compared.
  if (edit.source != edit.file || edit.kept + edit.added.size() != edit.old_size) return true;
  if (edit.added.empty()) return false;
  // Only the part after `kept` can differ now. With an old size of 100 and 90 kept, the 10 added
  // bytes are compared with the real bytes 90 to 99, so a rewrite with the same content is no
  // change. `source_file` is set here, since `source` is the file itself.
  std::string before(edit.added.size(), '\0');
  std::size_t got = 0;
  if (host::read_file_at(*edit.source_file, edit.kept,
                         {reinterpret_cast<std::uint8_t*>(before.data()), before.size()},
                         got) != DosError::none) {
    // When the old bytes can't be read, the file is reported as changed.
    return true;
  }
  return got != before.size() || before != edit.added;
}

FileEdit* Recording::edit_of(const std::string& path) {
  // Callers look here before they trust the disk, as an edit outranks the real file. replace and
  // rename hold one edit's pointer while touch appends another, so `edits_` needs a container
  // whose push_back leaves its elements in place.
  const auto found = std::find_if(edits_.begin(), edits_.end(),
                                  [&](const FileEdit& edit) { return edit.file == path; });
  return found == edits_.end() ? nullptr : &*found;
}

DosError Recording::place_of(std::string_view name, bool through_link, std::string& path,
                             bool& exists) {
  if (const DosError error = host::resolve_name(name, path, exists); error != DosError::none)
    return error;
  // From here on the name exists but may lead to nothing. The path that creating it would make
  // then takes its place and counts as missing, so that a write is recorded under the file it
  // would really make.
  if (!through_link || !exists) return DosError::none;
  bool leads_nowhere = false;
  std::string created;
  if (const DosError error = host::creation_path(path, created, leads_nowhere);
      error != DosError::none) {
    return error;
  }
  if (leads_nowhere) {
    path = std::move(created);
    exists = false;
  }
  return DosError::none;
}

// The edit of the file `name` leads to, made on its first touch from the file as it is now.
DosError Recording::touch(std::string_view name, FileEdit*& edit, bool through_link) {
  std::string path;
  bool exists = false;
  if (const DosError error = place_of(name, through_link, path, exists); error != DosError::none)
    return error;
  edit = edit_of(path);
  // A file the run has removed comes back here with `exists` false; callers must test that flag,
  // as success does not mean that the file is there.
  if (edit != nullptr) return DosError::none;
  FileEdit fresh;
  fresh.file = path;
  if (exists) {
    auto file = std::make_shared<host::File>();
    if (const DosError error =
            host::open_existing(name, host::Access::read, host::Share::deny_none, *file);
        error != DosError::none) {
      return error;
    }
    if (const DosError error = host::file_size(*file, fresh.old_size); error != DosError::none)
      return error;
    fresh.existed = fresh.exists = true;
    fresh.source = path;
    fresh.source_file = file;
    // make_empty and move_bytes may drop or swap `source_file`; this second reference keeps the
    // original file open all the same.
    fresh.old_file = std::move(file);
    // Nothing is read yet: a fresh edit is the whole real file with nothing added.
    fresh.kept = fresh.old_size;
  }
  edits_.push_back(std::move(fresh));
  edit = &edits_.back();
  return DosError::none;
}

// The real bytes from `offset` on become edits, so that a write there overwrites them.
DosError Recording::bring_in(FileEdit& edit, std::uint64_t offset) {
  // With 100 kept and 5 added, an offset of 60 puts the bytes 60 to 99 in front of `added`, which
  // grows to 45, and `kept` becomes 60. On success `kept` is never above `offset`, which the
  // subtraction in write_at needs.
  if (offset >= edit.kept) return DosError::none;
  std::string moved(static_cast<std::size_t>(edit.kept - offset), '\0');
  std::size_t got = 0;
  if (const DosError error =
          host::read_file_at(*edit.source_file, offset,
                             {reinterpret_cast<std::uint8_t*>(moved.data()), moved.size()}, got);
      error != DosError::none) {
    return error;
  }
  moved.resize(got);
  edit.added.insert(0, moved);
  edit.kept = offset;
  return DosError::none;
}

// The real file as it is on disk, without the run's edits: the door reads no file back that it
// has written.
DosError Recording::open_for_read(std::string_view name, host::Share share, Channel& channel) {
  if (const DosError error = host::open_existing(name, host::Access::read, share, channel.file);
      error != DosError::none) {
    return error;
  }
  // `effects_key` is not set here, unlike in the opens that write, so a fresh channel reads the
  // real file. A device is not put to the rights rule.
  if (!rights_.open || host::is_character_device(channel.file)) return DosError::none;
  std::string path;
  bool exists = false;
  if (const DosError error = host::resolve_name(name, path, exists); error != DosError::none)
    return error;
  return rights_.open(path, host::Access::read);
}

DosError Recording::open_for_write(std::string_view name, host::Access access, host::Share share,
                                   Channel& channel) {
  std::string path;
  bool exists = false;
  if (const DosError error = place_of(name, true, path, exists); error != DosError::none)
    return error;
  FileEdit* edit = edit_of(path);
  // Once the run has touched the file, the real one counts only while its own bytes still back the
  // edit. After make_empty or a move from another file there is nothing real to open.
  const bool real_file_there = edit == nullptr ? exists : edit->exists && edit->source == path;
  if (real_file_there) {
    // The real open tells whether the run may write the file; it changes nothing.
    if (const DosError error = host::open_existing(name, access, share, channel.file);
        error != DosError::none) {
      return error;
    }
    // Leaving before `effects_key` is set is what makes write_at and truncate pass over a device.
    if (host::is_character_device(channel.file)) return DosError::none;  // the null device
    if (rights_.open) {
      if (const DosError error = rights_.open(path, access); error != DosError::none) return error;
    }
  } else if (edit == nullptr || !edit->exists) {
    // An edit that exists without its own real bytes skips both branches: the create rule was
    // asked when the file was made or moved there.
    if (const DosError error = check(rights_.create, path); error != DosError::none) return error;
  }
  // The edit is made after the checks, so a refused open adds none. Links are followed as in
  // place_of above, which keeps the edit's path equal to the key set below.
  if (const DosError error = touch(name, edit, true); error != DosError::none) return error;
  // A missing or removed file starts empty; one that exists keeps its content.
  if (!edit->exists) make_empty(*edit);
  channel.effects_key = path;
  return DosError::none;
}

DosError Recording::create_new(std::string_view name, Channel& channel) {
  std::string path;
  bool exists = false;
  if (const DosError error = host::resolve_name(name, path, exists); error != DosError::none)
    return error;
  FileEdit* edit = edit_of(path);
  // A file the run has removed may be made again, although it is still on disk.
  if (edit != nullptr ? edit->exists : exists) return DosError::file_exists;
  if (const DosError error = check(rights_.create, path); error != DosError::none) return error;
  if (const DosError error = touch(name, edit); error != DosError::none) return error;
  make_empty(*edit);
  channel.effects_key = path;
  return DosError::none;
}

DosError Recording::write_at(Channel& channel, std::uint64_t offset,
                             std::span<const std::uint8_t> bytes, std::size_t& written) {
  written = bytes.size();
  FileEdit* edit = edit_of(channel.effects_key);
  if (edit == nullptr) return DosError::none;  // a device: the bytes go nowhere
  // The limit the door would run under cuts the write short, as a full disk does.
  if (offset + bytes.size() > size_limit_)
    bytes = bytes.first(offset >= size_limit_ ? 0 : static_cast<std::size_t>(size_limit_ - offset));
  written = bytes.size();
  if (bytes.empty()) return DosError::none;
  if (const DosError error = bring_in(*edit, offset); error != DosError::none) {
    written = 0;
    return error;
  }
  const std::size_t at = static_cast<std::size_t>(offset - edit->kept);
  // A write beyond the end fills the gap with zeros: with 100 kept and none added, 5 bytes at
  // offset 110 make `added` 15 long, ten zeros first. A write inside `added` does not shorten it.
  if (edit->added.size() < at + bytes.size()) edit->added.resize(at + bytes.size(), '\0');
  std::memcpy(edit->added.data() + at, bytes.data(), bytes.size());
  return DosError::none;
}

DosError Recording::read_at(Channel& channel, std::uint64_t offset, std::span<std::uint8_t> buffer,
                            std::size_t& got) {
  if (const FileEdit* edit = edit_of(channel.effects_key)) {
    return read_edited(*edit, offset, buffer, got);
  }
  // Only a disk file is read at `offset`; other kinds are read from where they stand.
  return channel.kind == ChannelKind::disk_file
             ? host::read_file_at(channel.file, offset, buffer, got)
             : host::read_file(channel.file, buffer, got);
}

DosError Recording::size(Channel& channel, std::uint64_t& size) {
  if (const FileEdit* edit = edit_of(channel.effects_key)) {
    // The size includes what the run has written so far, which the real file does not show.
    size = edit->kept + edit->added.size();
    return DosError::none;
  }
  return host::file_size(channel.file, size);
}

DosError Recording::truncate(Channel& channel, std::uint64_t length) {
  FileEdit* edit = edit_of(channel.effects_key);
  if (edit == nullptr) return DosError::none;
  // With 100 kept and 20 added, a length of 60 keeps 60 and drops `added`, 110 leaves 10 added
  // bytes, and 200 pads `added` with zeros to 100.
  if (length <= edit->kept) {
    edit->kept = length;
    edit->added.clear();
  } else {
    edit->added.resize(static_cast<std::size_t>(length - edit->kept), '\0');
  }
  return DosError::none;
}

// One try, let go at once: a lock held by another process now is one the run would wait for.
DosError Recording::lock(Channel& channel, std::chrono::milliseconds wait, host::LockKind kind) {
  if (!channel.file.is_open()) return DosError::none;  // a file the run makes: nobody else has it
  const DosError error = host::lock_file(channel.file, std::chrono::milliseconds(0), kind);
  if (error == DosError::sharing_violation) {
    // Both the file and the wait the run asked for are noted, as the try itself did not wait. The
    // run gets the same error as if that wait had passed in vain.
    lock_waits_.push_back({channel.effects_key, wait});
    return error;
  }
  if (error == DosError::none) host::unlock_file(channel.file);
  return error;
}

// Nothing replaces the files of a recorded run, which are read only.
DosError Recording::lock_named(Channel& channel, std::chrono::milliseconds wait, bool& reopened) {
  reopened = false;
  return lock(channel, wait, host::LockKind::exclusive);
}

// Nothing is held by now: lock has let go of it already.
DosError Recording::unlock(Channel&) { return DosError::none; }

DosError Recording::close(Channel& channel) {
  // A file the run makes has no host file open. The edit outlives the channel, so the recorded
  // effects remain after closing.
  return channel.file.is_open() ? host::close_file(channel.file) : DosError::none;
}

DosError Recording::replace(Channel& from, std::string_view to) {
  FileEdit* scratch = edit_of(from.effects_key);
  if (scratch == nullptr || !scratch->exists) return DosError::file_not_found;
  std::string path;
  bool exists = false;
  if (const DosError error = host::resolve_name(to, path, exists); error != DosError::none)
    return error;
  // Both rules are asked before the target is touched, since the move puts a file at one name and
  // takes it from the other.
  if (const DosError error = check(rights_.create, path); error != DosError::none) return error;
  if (const DosError error = check(rights_.remove, from.effects_key); error != DosError::none)
    return error;
  FileEdit* target = nullptr;
  // A target that exists is not refused, unlike in rename. Touching it first records its old
  // state, against which changes_file compares the moved bytes.
  if (const DosError error = touch(to, target); error != DosError::none) return error;
  move_bytes(*scratch, *target);
  return DosError::none;
}

DosError Recording::rename(std::string_view old_name, std::string_view new_name) {
  std::string new_path;
  bool new_exists = false;
  if (const DosError error = host::resolve_name(new_name, new_path, new_exists);
      error != DosError::none) {
    return error;
  }
  const FileEdit* known = edit_of(new_path);
  // An existing target is never overwritten. What the run did to that name counts before the disk,
  // so one it has removed is free again.
  if (known != nullptr ? known->exists : new_exists) return DosError::access_denied;
  FileEdit* old_edit = nullptr;
  if (const DosError error = touch(old_name, old_edit); error != DosError::none) return error;
  if (!old_edit->exists) return DosError::file_not_found;
  if (const DosError error = check(rights_.remove, old_edit->file); error != DosError::none)
    return error;
  if (const DosError error = check(rights_.create, new_path); error != DosError::none) return error;
  FileEdit* new_edit = nullptr;
  if (const DosError error = touch(new_name, new_edit); error != DosError::none) return error;
  // A real file renamed this way shows as two changes: the old name existed and is gone, the new
  // one exists with bytes still read from the old path.
  move_bytes(*old_edit, *new_edit);
  return DosError::none;
}

DosError Recording::remove(std::string_view name) {
  FileEdit* edit = nullptr;
  if (const DosError error = touch(name, edit); error != DosError::none) return error;
  if (!edit->exists) return DosError::file_not_found;
  if (const DosError error = check(rights_.remove, edit->file); error != DosError::none)
    return error;
  // Only the flag changes; the bytes stay in the edit until make_empty clears them when the file
  // is made again.
  edit->exists = false;
  return DosError::none;
}

DosError Recording::remove_unused(std::string_view name) {
  std::string path;
  bool exists = false;
  if (const DosError error = host::resolve_name(name, path, exists); error != DosError::none)
    return error;
  FileEdit* edit = edit_of(path);
  // Such a file is not on disk, so there is nothing to ask the host about, and the edit alone is
  // changed.
  if (edit != nullptr && !edit->existed) {
    // One the run made itself (its own scratch file), closed by now.
    if (!edit->exists) return DosError::file_not_found;
    edit->exists = false;
    return DosError::none;
  }
  if (edit != nullptr && !edit->exists) return DosError::file_not_found;
  // The host's answer comes first; only when it gives no error does remove ask the rights rule and
  // record the removal.
  if (const DosError error = host::delete_unused_file(name, true); error != DosError::none)
    return error;
  return remove(name);
}

// The real directory: a file the run would make or remove is not among the names found.
DosError Recording::find_files(std::string_view pattern, host::FindKind kind,
                               std::vector<std::string>& names) {
  return host::find_files(pattern, kind, names);
}

}  // namespace ploven::sysop
