// Root works as the files' owner: a program of ours that root runs over a board's directory does
// its work as the user who owns that directory, so that whatever that user put there (a link, a
// name in a configuration) reaches nothing the user could not reach alone.
#pragma once

#include <string>
#include <string_view>

namespace ploven {

// Before anything is opened: when the process works as the superuser and `directory` is owned by
// another user, it becomes that user for good, with the user's primary group as its only group.
// A directory that is missing counts as the nearest one above it that exists. A directory of
// root's own, or a process that is not root, goes on as it is. False, with the
// reason, when the owner cannot be found or taken on: the program must stop then.
bool work_as_owner_of(std::string_view directory, std::string& reason);

}  // namespace ploven
