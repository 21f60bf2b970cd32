// Who the process works as, and taking on another user for good: how a program that root runs
// over a board's directories becomes their owner (see owner_work.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "support/values/dos_error.h"

namespace ploven::host {

// A user and a group by the host's numbers.
struct Identity {
  std::uint32_t user = 0;
  std::uint32_t group = 0;
};

// Whether the process works as the superuser now (its effective user is 0); never on Windows,
// whose programs run as the user who starts them.
bool works_as_superuser();

// The primary group of the user numbered `user`, from the password file /etc/passwd itself: the
// name service is not asked, as a fully static program cannot load its modules. False when no
// line of the file holds the user (or on Windows).
bool primary_group_of(std::uint32_t user, std::uint32_t& group);

// The owner of the directory `name` (a DOS name, resolved as every open resolves it), found on
// the directory opened, so that it is the owner of the directory that is there, not of one that
// a look by name found a moment before. A link in its place counts as its own owner's, who could
// have made it lead anywhere, unless root made it: then as the directory it leads to's. What is
// missing is file_not_found or path_not_found, and so is a name that is no directory. Windows
// has no such owner (invalid_function).
DosError directory_owner(std::string_view name, std::uint32_t& owner);

// Takes on `identity` for good: the supplementary groups become its group alone, then the group
// and the user are set, real, effective and saved alike. Checked afterwards, so that a process
// that still could become the superuser again counts as a failure (access_denied). Nothing is
// done on Windows.
DosError take_identity(const Identity& identity);

}  // namespace ploven::host
