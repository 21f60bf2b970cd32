// What a run does to files. The channel layer makes every change to a file through the run's
// effects: the open of a file (to read as well: whether the run may), each write, cut and lock,
// the close, the replace, rename and delete of an entry, and the search for names. The real
// effects do it on the host; a recording (the sysop's tool's, to explain a run) keeps the edits
// over the real files, which it only reads. The code that writes does not know which one it has.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/channels/channel.h"
#include "support/host/host.h"

namespace ploven {

struct Effects {
  virtual ~Effects() = default;

  // Opens `name` to read (an input channel). Reading changes nothing; the effects only decide
  // whether the run may.
  virtual DosError open_for_read(std::string_view name, host::Share share, Channel& channel) = 0;
  // Opens `name` for `access` as the open of `channel.mode()` does (output, append, record): a
  // missing file is made, and a record file is opened again shared once it is made.
  virtual DosError open_for_write(std::string_view name, host::Access access, host::Share share,
                                  Channel& channel) = 0;
  // A scratch file made afresh under `name` (see host::create_new_file).
  virtual DosError create_new(std::string_view name, Channel& channel) = 0;

  // At `offset` of a disk file; a device takes the bytes at its own position.
  virtual DosError write_at(Channel& channel, std::uint64_t offset,
                            std::span<const std::uint8_t> bytes, std::size_t& written) = 0;
  // The file as the run has left it so far (the append rule reads its end).
  virtual DosError read_at(Channel& channel, std::uint64_t offset, std::span<std::uint8_t> buffer,
                           std::size_t& got) = 0;
  virtual DosError size(Channel& channel, std::uint64_t& size) = 0;
  virtual DosError truncate(Channel& channel, std::uint64_t length) = 0;
  virtual DosError lock(Channel& channel, std::chrono::milliseconds wait, host::LockKind kind) = 0;
  // The lock of an append channel, which keeps to the file that the channel's name names: a file
  // put in its place meanwhile is opened and locked instead, and `reopened` says so (see
  // host::lock_named_file).
  virtual DosError lock_named(Channel& channel, std::chrono::milliseconds wait, bool& reopened) = 0;
  virtual DosError unlock(Channel& channel) = 0;
  // Every channel's close, input ones included.
  virtual DosError close(Channel& channel) = 0;

  // The scratch file open on `from` put in the place of `to` (see host::replace_entry).
  virtual DosError replace(Channel& from, std::string_view to) = 0;
  virtual DosError rename(std::string_view old_name, std::string_view new_name) = 0;
  virtual DosError remove(std::string_view name) = 0;
  // See host::delete_unused_file.
  virtual DosError remove_unused(std::string_view name) = 0;
  // The names that match `pattern` (see host::find_files): the files a run would remove.
  virtual DosError find_files(std::string_view pattern, host::FindKind kind,
                              std::vector<std::string>& names) = 0;
};

// The effects on the host, which the programs run with.
Effects& real_effects();

}  // namespace ploven
