// Resolving the door's names as the door does, without opening anything.
#include "sysop/file_state.h"

#include "support/host/host.h"
#include "support/values/dos_name.h"

namespace ploven::sysop {

FileState state_of(std::string_view name) {
  FileState state;
  name = up_to_nul(name);
  if (name.empty() || has_wildcard(name)) return state;
  bool exists = false;
  const DosError error = host::resolve_name(name, state.host_path, exists);
  if (error == DosError::none) {
    state.presence = exists ? Presence::found : Presence::missing;
    // A link that leads to no file names a missing file: the one the door makes through it.
    bool leads_nowhere = false;
    std::string created;
    if (exists && host::creation_path(state.host_path, created, leads_nowhere) == DosError::none &&
        leads_nowhere) {
      state.host_path = std::move(created);
      state.presence = Presence::missing;
    }
    return state;
  }
  if (error != DosError::path_not_found) return state;
  state.presence = Presence::directory_missing;
  for (std::size_t at = 1; at < name.size(); ++at) {
    if (name[at] != '\\' && name[at] != '/') continue;
    std::string path;
    bool there = false;
    if (host::resolve_name(name.substr(0, at), path, there) != DosError::none || !there) {
      state.missing_directory = std::string(name.substr(0, at));
      break;
    }
  }
  return state;
}

std::string_view presence_word(Presence presence) {
  switch (presence) {
    case Presence::found:
      return "found";
    case Presence::missing:
      return "missing";
    case Presence::directory_missing:
      return "directory missing";
    case Presence::bad_name:
      break;
  }
  return "bad name";
}

}  // namespace ploven::sysop
