// The memory files of the fuzz targets and the host's rules over them.
#include "memory_effects.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "support/host/posix/host_resolver.h"
#include "support/values/dos_name.h"

namespace ploven::fuzzing {
namespace {

// The error the host gives for a path that goes on through a file.
const DosError through_a_file = dos_error_from_errno(ENOTDIR);
const DosError too_long = dos_error_from_errno(ENAMETOOLONG);
constexpr std::size_t component_limit = 255;  // the host's, beyond which a name is too long

// The part before the last slash, so "/board/NODE1" gives "/board".
std::string parent_of(const std::string& path) { return path.substr(0, path.rfind('/')); }

// Whether a host path is a key of the tree as it stands: absolute, with no empty, "." or ".."
// step. Most paths the resolver gives are.
bool is_key(std::string_view path) {
  if (path == "/") return true;
  if (path.empty() || path.front() != '/' || path.back() == '/') return false;
  for (std::size_t slash = 0; slash != std::string_view::npos; slash = path.find('/', slash + 1)) {
    const std::string_view step = path.substr(slash + 1, path.find('/', slash + 1) - slash - 1);
    if (step.empty() || step == "." || step == "..") return false;
  }
  return true;
}

}  // namespace

void MemoryEffects::add_directory(const std::string& path) {
  // The search starts at index 1 to step over the leading slash. For "/board/sub" the first pass
  // inserts "/board"; the next finds no further slash, takes the whole path and ends the loop.
  // Parents therefore always enter the map before their children, which the walk in resolve relies
  // on.
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    auto& node = nodes_[path.substr(0, slash)];
    // An entry that already stands is kept as it is, so adding the same directory twice does no
    // harm.
    if (!node) node = std::make_shared<Node>(Node{true, {}});
    if (slash == std::string::npos) break;
  }
}

void MemoryEffects::add_file(const std::string& path, std::string bytes) {
  add_directory(parent_of(path));
  // A file already at this path gets a fresh node instead of new bytes in the old one, so a handle
  // opened earlier goes on seeing the old contents.
  nodes_[path] = std::make_shared<Node>(Node{false, std::move(bytes)});
}

std::map<std::string, std::string> MemoryEffects::files() const {
  std::map<std::string, std::string> files;
  for (const auto& [path, node] : nodes_) {
    if (!node->directory) files.emplace(path, node->bytes);
  }
  return files;
}

// A path that is not absolute starts from the root, which stands for the current directory. As
// on the host, every step but the last goes through a directory, and ".." at the root stays there.
DosError MemoryEffects::walk(std::string_view path, std::string& key, bool& found) const {
  key.clear();  // the root
  key.reserve(path.size());
  found = true;
  for (std::size_t at = 0; at < path.size();) {
    if (path[at] == '/') {
      ++at;
      continue;
    }
    const std::size_t end = std::min(path.find('/', at), path.size());
    const std::string_view component = path.substr(at, end - at);
    at = end;
    if (!found) return DosError::none;  // a missing directory on the way
    if (component.size() > component_limit) return too_long;
    if (!key.empty() && !nodes_.find(key)->second->directory) return through_a_file;
    if (component == ".") continue;
    if (component == "..") {
      if (!key.empty()) key.resize(key.rfind('/'));
      continue;
    }
    key += '/';
    key += component;
    found = nodes_.contains(key);
  }
  if (key.empty()) key.assign(1, '/');  // not = "/", which GCC 12 mistakes for an overlapping copy
  return DosError::none;
}

// A path in the form of a key, as nearly every path that the resolver asks about is, is answered
// by its node, or else by its directory's; nothing stands under a file, so a node that is there
// was reached through directories.
DosError MemoryEffects::Entries::has_entry(const std::string& path, bool& found) const {
  if (is_key(path)) {
    found = path == "/" || board.nodes_.contains(path);
    if (found) return DosError::none;
    const std::size_t slash = path.rfind('/');
    if (path.size() - slash - 1 <= component_limit) {
      if (slash == 0) return DosError::none;
      const auto directory = board.nodes_.find(std::string_view(path).substr(0, slash));
      if (directory != board.nodes_.end())
        return directory->second->directory ? DosError::none : through_a_file;
    }
  }
  std::string key;
  return board.walk(path, key, found);
}

DosError MemoryEffects::Entries::entry_names(const std::string& directory,
                                             std::vector<std::string>& names) const {
  std::string key = directory;
  bool found = is_key(directory) && (directory == "/" || board.nodes_.contains(directory));
  if (!found) {
    if (const DosError error = board.walk(directory, key, found); error != DosError::none)
      return error;
  }
  if (!found) return DosError::path_not_found;
  if (key != "/" && !board.nodes_.at(key)->directory) return through_a_file;
  const std::string prefix = key == "/" ? key : key + "/";
  for (auto at = board.nodes_.lower_bound(prefix);
       at != board.nodes_.end() && at->first.starts_with(prefix); ++at) {
    const std::string_view entry = std::string_view(at->first).substr(prefix.size());
    if (entry.find('/') == std::string_view::npos) names.emplace_back(entry);
  }
  return DosError::none;
}

bool MemoryEffects::Entries::is_plain_file(const std::string& path) const {
  std::string key;
  bool found = false;
  return board.walk(path, key, found) == DosError::none && found && key != "/" &&
         !board.nodes_.at(key)->directory;
}

// The host's own resolver over these files; the path it gives is then taken as the files'
// key, without its "." and ".." steps.
DosError MemoryEffects::resolve(std::string_view name, std::string& host_path, bool& exists) const {
  host_path.clear();
  exists = false;
  std::string walked;
  if (const DosError error = host::resolve_in(Entries{*this}, up_to_nul(name), walked, exists);
      error != DosError::none) {
    return error;
  }
  if (is_key(walked)) {
    host_path = std::move(walked);
    return DosError::none;
  }
  bool found = false;
  return walk(walked, host_path, found);
}

DosError MemoryEffects::resolve_existing(std::string_view name, std::string& path) const {
  bool exists = false;
  if (const DosError error = resolve(name, path, exists); error != DosError::none) return error;
  return exists ? DosError::none : DosError::file_not_found;
}

MemoryEffects::Handle* MemoryEffects::handle_of(const Channel& channel) {
  // An empty key marks a channel that was not opened on these files; callers pass such a channel
  // on to real_effects().
  if (channel.effects_key.empty()) return nullptr;
  const auto found = handles_.find(std::stoull(channel.effects_key));
  return found == handles_.end() ? nullptr : &found->second;
}

void MemoryEffects::open_handle(std::shared_ptr<Node> node, Channel& channel) {
  // Numbers only count up, so the key of a closed handle cannot match a later open.
  const std::uint64_t number = next_handle_++;
  handles_[number] = Handle{std::move(node)};
  channel.effects_key = std::to_string(number);
}

// Two shared locks go together; an exclusive one on either side conflicts. Files are compared by
// node, not by path, so a rename does not hide a lock. A null self leaves no handle out.
bool MemoryEffects::locked_by_other(const Node& node, const Handle* self,
                                    host::LockKind wanted) const {
  return std::any_of(handles_.begin(), handles_.end(), [&](const auto& entry) {
    // This must be a reference: self is recognised by its address inside handles_, which a copy
    // would not have.
    const Handle& other = entry.second;
    return &other != self && other.node.get() == &node && other.locked &&
           (other.lock_kind == host::LockKind::exclusive || wanted == host::LockKind::exclusive);
  });
}

// The root and every directory are no files to read: the host opens one and then refuses it.
DosError MemoryEffects::open_for_read(std::string_view name, host::Share, Channel& channel) {
  std::string path;
  if (const DosError error = resolve_existing(name, path); error != DosError::none) return error;
  if (path == "/" || nodes_.at(path)->directory) return DosError::access_denied;
  open_handle(nodes_.at(path), channel);
  return DosError::none;
}

DosError MemoryEffects::open_for_write(std::string_view name, host::Access, host::Share,
                                       Channel& channel) {
  std::string path;
  bool exists = false;
  if (const DosError error = resolve(name, path, exists); error != DosError::none) return error;
  if (path == "/" || (exists && nodes_.at(path)->directory)) return DosError::access_denied;
  // A default node is an empty file. One that exists keeps its bytes, as opening for writing does
  // not truncate.
  if (!exists) nodes_[path] = std::make_shared<Node>();
  open_handle(nodes_.at(path), channel);
  return DosError::none;
}

// Made with the lock that marks it in use while this open lasts.
DosError MemoryEffects::create_new(std::string_view name, Channel& channel) {
  std::string path;
  bool exists = false;
  if (const DosError error = resolve(name, path, exists); error != DosError::none) return error;
  // This also catches directories and the root, so the path below is free and nodes_.at is never
  // asked for "/".
  if (exists) return DosError::file_exists;
  nodes_[path] = std::make_shared<Node>();
  open_handle(nodes_.at(path), channel);
  Handle& handle = *handle_of(channel);
  handle.locked = true;
  handle.lock_kind = host::LockKind::exclusive;
  return DosError::none;
}

// As on the host, a write that would take a file past the size limit is cut short there.
DosError MemoryEffects::write_at(Channel& channel, std::uint64_t offset,
                                 std::span<const std::uint8_t> bytes, std::size_t& written) {
  Handle* handle = handle_of(channel);
  if (handle == nullptr) return real_effects().write_at(channel, offset, bytes, written);
  // With a limit of 100, 20 bytes at offset 90 are cut to 10, and at offset 100 or beyond to none.
  // The result is still DosError::none, so only written tells the caller of the cut.
  if (offset + bytes.size() > size_limit_)
    bytes = bytes.first(offset >= size_limit_ ? 0 : static_cast<std::size_t>(size_limit_ - offset));
  written = bytes.size();
  // Returning here keeps an empty write beyond the end from growing the file.
  if (bytes.empty()) return DosError::none;
  std::string& file = handle->node->bytes;
  const auto at = static_cast<std::size_t>(offset);
  // A gap is filled with zeros: 2 bytes at offset 5 of a 3-byte file make it 7 long, with bytes 3
  // and 4 zero.
  if (file.size() < at + bytes.size()) file.resize(at + bytes.size(), '\0');
  std::memcpy(file.data() + at, bytes.data(), bytes.size());
  return DosError::none;
}

DosError MemoryEffects::read_at(Channel& channel, std::uint64_t offset,
                                std::span<std::uint8_t> buffer, std::size_t& got) {
  Handle* handle = handle_of(channel);
  if (handle == nullptr) return real_effects().read_at(channel, offset, buffer, got);
  const std::string& file = handle->node->bytes;
  // The end is tested first, or the subtraction would wrap. Reading 4 bytes at offset 8 of a
  // 10-byte file gives 2; at or past the end it gives 0 and no error.
  got = offset >= file.size()
            ? 0
            : std::min(buffer.size(), file.size() - static_cast<std::size_t>(offset));
  if (got > 0) std::memcpy(buffer.data(), file.data() + offset, got);
  return DosError::none;
}

DosError MemoryEffects::size(Channel& channel, std::uint64_t& size) {
  Handle* handle = handle_of(channel);
  if (handle == nullptr) return real_effects().size(channel, size);
  size = handle->node->bytes.size();
  return DosError::none;
}

DosError MemoryEffects::truncate(Channel& channel, std::uint64_t length) {
  Handle* handle = handle_of(channel);
  if (handle == nullptr) return real_effects().truncate(channel, length);
  // Works both ways: a greater length extends the file with zeros.
  handle->node->bytes.resize(static_cast<std::size_t>(length), '\0');
  return DosError::none;
}

// Nothing else runs while the run waits, so a lock that another open holds stays held: the wait
// ends at once as it would end at its limit.
DosError MemoryEffects::lock(Channel& channel, std::chrono::milliseconds wait,
                             host::LockKind kind) {
  Handle* handle = handle_of(channel);
  if (handle == nullptr) return real_effects().lock(channel, wait, kind);
  // The handle's own lock is not in its way, so locking again just changes the kind.
  if (locked_by_other(*handle->node, handle, kind)) return DosError::sharing_violation;
  handle->locked = true;
  handle->lock_kind = kind;
  return DosError::none;
}

// Nothing puts another file in a name's place while a run of the fuzz targets holds it.
DosError MemoryEffects::lock_named(Channel& channel, std::chrono::milliseconds wait,
                                   bool& reopened) {
  reopened = false;
  return lock(channel, wait, host::LockKind::exclusive);
}

DosError MemoryEffects::unlock(Channel& channel) {
  Handle* handle = handle_of(channel);
  if (handle == nullptr) return real_effects().unlock(channel);
  // lock_kind can stay, as it is read only while locked is set.
  handle->locked = false;
  return DosError::none;
}

DosError MemoryEffects::close(Channel& channel) {
  Handle* handle = handle_of(channel);
  if (handle == nullptr) return real_effects().close(channel);
  // The lock goes with the handle, and so do the bytes if the file has lost its name and no other
  // open holds it. The key is needed here, so it is cleared only afterwards.
  handles_.erase(std::stoull(channel.effects_key));
  channel.effects_key.clear();
  return channel.file.is_open() ? host::close_file(channel.file) : DosError::none;
}

// The scratch file must still stand under its name; a directory in the place of `to` stays.
DosError MemoryEffects::replace(Channel& from, std::string_view to) {
  Handle* handle = handle_of(from);
  std::string from_path, to_path;
  if (const DosError error = resolve_existing(from.name, from_path); error != DosError::none)
    return error;
  bool to_exists = false;
  if (const DosError error = resolve(to, to_path, to_exists); error != DosError::none) return error;
  // Nodes are compared because the name may by now belong to another file, for instance after a
  // rename and a new creation.
  if (handle == nullptr || nodes_.at(from_path) != handle->node) return DosError::file_not_found;
  if (to_path == "/" || (to_exists && nodes_.at(to_path)->directory))
    return DosError::access_denied;
  // Without this return the erase below would remove the file's only entry.
  if (from_path == to_path) return DosError::none;
  // Handles open on the file that stood here keep its old node; those on the scratch file follow
  // it to the new name.
  nodes_[to_path] = handle->node;
  nodes_.erase(from_path);
  return DosError::none;
}

// A directory moves with everything in it; never into itself.
DosError MemoryEffects::rename(std::string_view old_name, std::string_view new_name) {
  std::string old_path, new_path;
  if (const DosError error = resolve_existing(old_name, old_path); error != DosError::none)
    return error;
  bool new_exists = false;
  if (const DosError error = resolve(new_name, new_path, new_exists); error != DosError::none)
    return error;
  // Names match regardless of letter case, so a rename that changes only the case finds the file
  // itself and is refused too.
  if (new_exists) return DosError::access_denied;
  // The added slash keeps "/board2" from counting as inside "/board".
  if (old_path == "/" || new_path.starts_with(old_path + "/")) return dos_error_from_errno(EINVAL);
  std::vector<std::pair<std::string, std::shared_ptr<Node>>> moved;
  for (auto at = nodes_.lower_bound(old_path); at != nodes_.end();) {
    const bool inside = at->first == old_path || at->first.starts_with(old_path + "/");
    if (!inside) {
      // Keys such as "/board-x" sort between "/board" and "/board/", because '-' comes before '/'.
      // They are stepped over; the loop may end only beyond "/board/".
      if (at->first > old_path + "/") break;
      ++at;
      continue;
    }
    // Only the front of the path changes: moving "/board" to "/hub" turns "/board/NODE1" into
    // "/hub/NODE1". The node itself is carried over, so open handles stay attached.
    moved.emplace_back(new_path + at->first.substr(old_path.size()), at->second);
    at = nodes_.erase(at);
  }
  for (auto& [path, node] : moved) nodes_[path] = std::move(node);
  return DosError::none;
}

DosError MemoryEffects::remove(std::string_view name) {
  std::string path;
  if (const DosError error = resolve_existing(name, path); error != DosError::none) return error;
  if (path == "/" || nodes_.at(path)->directory) return DosError::access_denied;
  // Only the name goes. Locks are not consulted, and an open handle can still read and write the
  // node it shares.
  nodes_.erase(path);
  return DosError::none;
}

DosError MemoryEffects::remove_unused(std::string_view name) {
  std::string path;
  if (const DosError error = resolve_existing(name, path); error != DosError::none) return error;
  if (path == "/" || nodes_.at(path)->directory) return DosError::access_denied;
  // Asking for a shared lock with no handle left out means that just an exclusive lock stops the
  // removal, such as the one create_new holds until its channel is unlocked or closed.
  if (locked_by_other(*nodes_.at(path), nullptr, host::LockKind::shared))
    return DosError::sharing_violation;
  nodes_.erase(path);
  return DosError::none;
}

DosError MemoryEffects::find_files(std::string_view pattern, host::FindKind kind,
                                   std::vector<std::string>& names) {
  const Entries entries{*this};
  return host::find_listed(
      pattern, kind,
      [&](std::string_view listed, std::vector<host::native::DirectoryEntry>& found) {
        return host::list_pattern_directory_in(entries, listed, found);
      },
      names);
}

}  // namespace ploven::fuzzing
