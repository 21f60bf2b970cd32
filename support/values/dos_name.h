// The DOS view of a file name: its components, drive prefix and wildcard matching.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ploven {

// The open operations use at most this many bytes of a name.
inline constexpr std::size_t open_name_limit = 255;

struct DosName {
  bool has_drive = false;  // "C:" in front
  bool absolute = false;   // begins with "\" or "/" (after any drive)
  bool trailing_separator = false;
  std::vector<std::string> components;  // split at "\" and "/", empty ones dropped
};

DosName split_dos_name(std::string_view name);

// Letter case folded as DOS folds file names (a-z only; other bytes compare exactly).
bool same_name_ignoring_case(std::string_view a, std::string_view b);

// Whether `name` matches the DOS wildcard pattern: name and extension (after the last ".") are
// matched apart; "?" matches any one byte or none at the end of the part, "*" the rest of the
// part; letter case is ignored. So "*.*" matches every name, "*" only names without a dot.
bool matches_wildcard(std::string_view pattern, std::string_view name);

bool has_wildcard(std::string_view name);

// "\" and "/" both separate the components of a name.
bool is_dos_separator(char c);

// The last component of a path: what follows its last "\" or "/" (the whole path without one).
std::string_view base_name(std::string_view path);
// What comes before the base name: the directory part with its separator (or drive colon), to
// which a name beside the file is appended; empty for a bare name.
std::string_view directory_prefix(std::string_view path);

// DOS names are zero-terminated: whatever follows a NUL byte is not part of the name.
std::string_view up_to_nul(std::string_view name);

}  // namespace ploven
