// Root works as the files' owner: the one rule that vornaq and every ploven command follow.
#include "support/owner_work.h"

#include "support/host_access.h"
#include "support/host_identity.h"

namespace ploven {

// Succeeds without changing identity for a non-root process or a directory that root owns;
// otherwise succeeds only once the owner's user and group are both taken on. Each false return
// fills `reason` first.
bool work_as_owner_of(std::string_view directory, std::string& reason) {
  if (!host::works_as_superuser()) return true;
  const std::string shown = directory.empty() ? std::string(".") : std::string(directory);
  host::EntryAccess access;
  const DosError looked = host::access_of(shown, access);
  // The lookup can succeed with the owner still unknown, so both are checked before `owner` is
  // compared with 0, root's id.
  if (looked != DosError::none || !access.known) {
    reason = shown + ": its owner cannot be found, so root does not work there";
    return false;
  }
  if (access.owner == 0) return true;  // root's own tree
  const std::string owner = "user " + std::to_string(access.owner);
  // Group 0 only holds the place: if no primary group is found, the function returns before this
  // identity is taken.
  host::Identity identity{access.owner, 0};
  if (!host::primary_group_of(access.owner, identity.group)) {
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
