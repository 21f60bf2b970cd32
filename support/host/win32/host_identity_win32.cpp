// Who the process works as on Windows: a program runs as the user who starts it, with that
// user's rights, and never takes on another.
#include "support/host/host_identity.h"

namespace ploven::host {

bool works_as_superuser() { return false; }

bool primary_group_of(std::uint32_t, std::uint32_t&) { return false; }

DosError directory_owner(std::string_view, std::uint32_t&) { return DosError::invalid_function; }

DosError take_identity(const Identity&) { return DosError::none; }

}  // namespace ploven::host
