// The effects of a run on the host's files.
#include "support/channels/effects.h"

namespace ploven {
namespace {

// Carries out channel operations directly on the host's files through the host layer and hands its
// DosError back for the caller to check. The struct keeps no state of its own: what belongs to an
// open file lives in the Channel passed in, whose `file` the open calls fill and the later calls
// work on. One instance, given out by real_effects, serves all callers.
struct RealEffects final : Effects {
  DosError open_for_read(std::string_view name, host::Share share, Channel& channel) override {
    return host::open_existing(name, host::Access::read, share, channel.file);
  }
  DosError open_for_write(std::string_view name, host::Access access, host::Share share,
                          Channel& channel) override {
    // Only a missing file goes on to be created; success and every other error return here, so a
    // file that exists is never created over.
    DosError error = host::open_existing(name, access, share, channel.file);
    if (error != DosError::file_not_found) return error;
    error = host::create_file(name, channel.file);
    // The shared open is the one that stays.
    if (error == DosError::none && channel.mode() == ChannelMode::record) {
      // create_file is told neither access nor share, so its handle is given up and the file
      // opened again with both. A failed close ends the attempt.
      if (const DosError closed = host::close_file(channel.file); closed != DosError::none)
        return closed;
      error = host::open_existing(name, access, share, channel.file);
    }
    return error;
  }
  DosError create_new(std::string_view name, Channel& channel) override {
    return host::create_new_file(name, channel.file);
  }
  DosError write_at(Channel& channel, std::uint64_t offset, std::span<const std::uint8_t> bytes,
                    std::size_t& written) override {
    // Only a disk file is written at `offset`; other kinds ignore it and write where the handle
    // stands.
    return channel.kind == ChannelKind::disk_file
               ? host::write_file_at(channel.file, offset, bytes, written)
               : host::write_file(channel.file, bytes, written);
  }
  DosError read_at(Channel& channel, std::uint64_t offset, std::span<std::uint8_t> buffer,
                   std::size_t& got) override {
    // The offset is ignored here too for anything but a disk file, which is why read_record seeks
    // a device first.
    return channel.kind == ChannelKind::disk_file
               ? host::read_file_at(channel.file, offset, buffer, got)
               : host::read_file(channel.file, buffer, got);
  }
  DosError size(Channel& channel, std::uint64_t& size) override {
    return host::file_size(channel.file, size);
  }
  DosError truncate(Channel& channel, std::uint64_t length) override {
    return host::truncate_file(channel.file, length);
  }
  DosError lock(Channel& channel, std::chrono::milliseconds wait, host::LockKind kind) override {
    return host::lock_file(channel.file, wait, kind);
  }
  DosError lock_named(Channel& channel, std::chrono::milliseconds wait, bool& reopened) override {
    return host::lock_named_file(channel.name, host::Access::read_write, host::Share::compatibility,
                                 channel.file, wait, reopened);
  }
  DosError unlock(Channel& channel) override { return host::unlock_file(channel.file); }
  DosError close(Channel& channel) override { return host::close_file(channel.file); }
  DosError replace(Channel& from, std::string_view to) override {
    // The new contents are flushed before they take over the name `to`; when the flush fails, `to`
    // is left as it was.
    if (const DosError error = host::flush_file(from.file); error != DosError::none) return error;
    return host::replace_entry(from.file, from.name, to);
  }
  DosError rename(std::string_view old_name, std::string_view new_name) override {
    return host::rename_entry(old_name, new_name);
  }
  DosError remove(std::string_view name) override { return host::delete_entry(name); }
  DosError remove_unused(std::string_view name) override { return host::delete_unused_file(name); }
  DosError find_files(std::string_view pattern, host::FindKind kind,
                      std::vector<std::string>& names) override {
    return host::find_files(pattern, kind, names);
  }
};

}  // namespace

Effects& real_effects() {
  // Built on the first call and kept until the program exits, so the reference stays valid between
  // calls.
  static RealEffects effects;
  return effects;
}

}  // namespace ploven
