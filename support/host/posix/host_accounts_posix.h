// The account files of a POSIX host, /etc/passwd and /etc/group, read as they are: the name
// service is not asked, as a fully static program cannot load its modules.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ploven::host::native {

// The lines of the account file `path`, each cut into its colon-separated fields; false when it
// cannot be read (or is far larger than any account file).
bool read_account_file(const char* path, std::vector<std::vector<std::string>>& lines);

// A field of decimal digits alone, as the account files write ids.
bool id_field(std::string_view field, std::uint32_t& id);

}  // namespace ploven::host::native
