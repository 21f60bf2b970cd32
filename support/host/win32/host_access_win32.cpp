// The owner, group and mode of a file on Windows: none to copy, a new file takes the ACLs that
// its directory passes on.
#include "support/host/host_access.h"

namespace ploven::host {

DosError access_of(std::string_view, EntryAccess& access) {
  access = {};
  return DosError::none;
}

DosError give_access(File&, const EntryAccess&, bool) { return DosError::none; }

}  // namespace ploven::host
