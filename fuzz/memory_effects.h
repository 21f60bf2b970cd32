// The effects of a run over files held in memory, for the fuzz targets: a small tree of
// directories and files by host path, whose names the POSIX host's own resolver walks (the tree
// gives it what the file system gives it on the host), and the host's answers for directories,
// files in the way of a path, locks and files in use. Devices are the host's own.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/channels/effects.h"
#include "support/host/posix/host_resolver.h"

namespace ploven::fuzzing {

class MemoryEffects final : public Effects {
 public:
  // `path` and every directory on the way to it, absolute host paths ("/board/NODE1").
  void add_directory(const std::string& path);
  void add_file(const std::string& path, std::string bytes);
  // Every file (not directory) by host path.
  std::map<std::string, std::string> files() const;

  // As host::resolve_name on these files.
  DosError resolve(std::string_view name, std::string& host_path, bool& exists) const;

  DosError open_for_read(std::string_view name, host::Share share, Channel& channel) override;
  DosError open_for_write(std::string_view name, host::Access access, host::Share share,
                          Channel& channel) override;
  DosError create_new(std::string_view name, Channel& channel) override;
  DosError write_at(Channel& channel, std::uint64_t offset, std::span<const std::uint8_t> bytes,
                    std::size_t& written) override;
  DosError read_at(Channel& channel, std::uint64_t offset, std::span<std::uint8_t> buffer,
                   std::size_t& got) override;
  DosError size(Channel& channel, std::uint64_t& size) override;
  DosError truncate(Channel& channel, std::uint64_t length) override;
  DosError lock(Channel& channel, std::chrono::milliseconds wait, host::LockKind kind) override;
  DosError lock_named(Channel& channel, std::chrono::milliseconds wait, bool& reopened) override;
  DosError unlock(Channel& channel) override;
  DosError close(Channel& channel) override;
  DosError replace(Channel& from, std::string_view to) override;
  DosError rename(std::string_view old_name, std::string_view new_name) override;
  DosError remove(std::string_view name) override;
  DosError remove_unused(std::string_view name) override;
  DosError find_files(std::string_view pattern, host::FindKind kind,
                      std::vector<std::string>& names) override;

 private:
  struct Node {
    bool directory = false;
    std::string bytes;
  };
  // An open of a file; its lock, if any, is held by this open alone.
  struct Handle {
    std::shared_ptr<Node> node;
    bool locked = false;
    host::LockKind lock_kind = host::LockKind::exclusive;
  };

  // The tree as the host's resolver walks it.
  struct Entries final : host::EntryTree {
    explicit Entries(const MemoryEffects& board) : board(board) {}
    DosError has_entry(const std::string& path, bool& found) const override;
    DosError entry_names(const std::string& directory,
                         std::vector<std::string>& names) const override;
    bool is_plain_file(const std::string& path) const override;
    const MemoryEffects& board;
  };

  // The key of the node that a host path leads to ("/" the root), and whether it is there.
  DosError walk(std::string_view path, std::string& key, bool& found) const;
  Handle* handle_of(const Channel& channel);
  DosError resolve_existing(std::string_view name, std::string& path) const;
  bool locked_by_other(const Node& node, const Handle* self, host::LockKind wanted) const;
  void open_handle(std::shared_ptr<Node> node, Channel& channel);

  // By host path, "/" not among them; looked up by views, so that a look-up makes no string.
  std::map<std::string, std::shared_ptr<Node>, std::less<>> nodes_;
  std::map<std::uint64_t, Handle> handles_;  // by the number in the channel's key
  std::uint64_t next_handle_ = 1;
  std::uint64_t size_limit_ = host::file_size_limit();
};

}  // namespace ploven::fuzzing
