// Root works as the files' owner: the one rule that vornaq and every ploven command follow.
#include "support/run/owner_work.h"

#include "support/host/host_identity.h"

namespace ploven {
namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

// `name` without the separators at its end, a root directory ("/", "C:\") kept whole.
std::string without_end_separators(std::string name) {
  while (name.size() > 1 && is_separator(name.back()) && !(name.size() == 3 && name[1] == ':'))
    name.pop_back();
  return name;
}

// The directory above `name`: "." above a name of one component.
std::string directory_above(const std::string& name) {
  const std::size_t end = name.find_last_of("\\/");
  if (end == std::string::npos) return ".";
  return without_end_separators(name.substr(0, end + 1));
}

}  // namespace

bool work_as_owner_of(std::string_view directory, std::string& reason) {
  if (!host::works_as_superuser()) return true;
  std::string name = without_end_separators(directory.empty() ? "." : std::string(directory));
  const std::string shown = name == "." ? "the current directory" : name;
  // A directory that is not there yet is as good as its nearest one that is: whoever may make it
  // there owns that one.
  std::uint32_t owner_id = 0;
  DosError looked = host::directory_owner(name, owner_id);
  while ((looked == DosError::file_not_found || looked == DosError::path_not_found) &&
         name != "." && directory_above(name) != name) {
    name = directory_above(name);
    looked = host::directory_owner(name, owner_id);
  }
  if (looked != DosError::none) {
    reason = shown + ": its owner cannot be found, so root does not work there";
    return false;
  }
  if (owner_id == 0) return true;  // root's own tree
  const std::string owner = "user " + std::to_string(owner_id);
  host::Identity identity{owner_id, 0};
  if (!host::primary_group_of(owner_id, identity.group)) {
    reason = shown + ": its owner (" + owner +
             ") has no line in /etc/passwd, so its group is not known; run as that user";
    return false;
  }
  if (host::take_identity(identity) != DosError::none) {
    reason = shown + ": root cannot work as its owner (" + owner + ", group " +
             std::to_string(identity.group) + ")";
    return false;
  }
  return true;
}

}  // namespace ploven
