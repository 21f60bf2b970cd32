// What the user that runs the door may do to a file or directory, worked out from the entries'
// owners, groups and permission bits, without becoming that user: the sysop's tool checks a node
// for the board's user while it runs as someone else, root included.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ploven::host {

struct DoorUser {
  std::string name;
  std::uint32_t uid = 0;
  std::vector<std::uint32_t> groups;  // every group of the user, its primary one first
};

// The user this process runs as.
DoorUser running_user();

// The user of the account `name` (or a number); false, with the reason, when there is none.
bool named_user(std::string_view name, DoorUser& user, std::string& reason);

// The user that owns the entry at `host_path`; false when it is not there or the host does not
// tell.
bool owner_of(const std::string& host_path, DoorUser& user);

// Whether `user` is the superuser, whom no permission bit stops.
bool is_superuser(const DoorUser& user);

enum class Right {
  read,
  read_write,
  make_entries,  // of a directory: create files in it, and rename and delete its files
  replace,       // of an entry: put another file in its place (its directory's sticky rule too)
};

// Where a user's way to an entry stops: the entry that refuses (a directory on the way, the
// entry's directory, or the entry itself), the right it lacks there, and what stands in the way.
struct Refusal {
  std::string path;
  std::string lacking;  // "search", "read", "write", "read and write" or "replace"
  std::string owner;    // the entry's owner and group, by name where they have one
  std::string group;
  std::uint32_t mode = 0;  // its permission bits
  bool user_owns = false;
  bool user_in_group = false;
  bool read_only_file_system = false;
  bool sticky_directory = false;  // the entry's directory lets only owners replace it
};

// Whether `user` may use the existing entry at `host_path` with `right`, every directory on the
// way searched: nullopt when it may (or when the entry is not there: that is another finding).
std::optional<Refusal> refusal_of(const DoorUser& user, const std::string& host_path, Right right);

// Whether `user` may make (or remove) the entry at `host_path`, existing or not: its directory
// searched and written.
std::optional<Refusal> entry_refusal_of(const DoorUser& user, const std::string& host_path);

// When the entry at `host_path` was last written, in seconds since 1970; false when it is not
// there.
bool modified_at(const std::string& host_path, std::int64_t& seconds);

}  // namespace ploven::host
