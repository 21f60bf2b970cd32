// The DOS view of a file name: components, drive prefix, case folding and wildcards.
#include "support/values/dos_name.h"

#include <cstddef>
#include <utility>

namespace ploven {

namespace {

char fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// One part (name or extension) against its part of the pattern.
bool part_matches(std::string_view pattern, std::string_view part) {
  std::size_t at = 0;
  for (const char p : pattern) {
    if (p == '*') return true;
    if (p == '?') {
      if (at < part.size()) ++at;  // at the end of the part "?" matches nothing
      continue;
    }
    if (at == part.size() || fold(p) != fold(part[at])) return false;
    ++at;
  }
  return at == part.size();
}

// The name before the last "." and the extension after it; no dot, no extension.
std::pair<std::string_view, std::string_view> name_and_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {name, {}};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

}  // namespace

// A separator at the very end counts as trailing only after a component, so "\" alone is the
// root and not a directory name with a separator behind it.
DosName split_dos_name(std::string_view name) {
  DosName dos;
  const auto is_letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (name.size() >= 2 && is_letter(name[0]) && name[1] == ':') {
    dos.has_drive = true;
    name.remove_prefix(2);
  }
  dos.absolute = !name.empty() && is_dos_separator(name.front());
  std::size_t start = 0;
  while (start < name.size()) {
    std::size_t end = start;
    while (end < name.size() && !is_dos_separator(name[end])) ++end;
    if (end > start) dos.components.emplace_back(name.substr(start, end - start));
    start = end + 1;
  }
  dos.trailing_separator = !dos.components.empty() && is_dos_separator(name.back());
  return dos;
}

bool same_name_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

bool matches_wildcard(std::string_view pattern, std::string_view name) {
  const auto [pattern_name, pattern_extension] = name_and_extension(pattern);
  const auto [name_part, extension] = name_and_extension(name);
  return part_matches(pattern_name, name_part) && part_matches(pattern_extension, extension);
}

bool has_wildcard(std::string_view name) {
  return name.find_first_of("*?") != std::string_view::npos;
}

bool is_dos_separator(char c) { return c == '\\' || c == '/'; }

std::string_view up_to_nul(std::string_view name) { return name.substr(0, name.find('\0')); }

std::string_view directory_prefix(std::string_view path) {
  const std::size_t separator = path.find_last_of("/\\:");
  return separator == std::string_view::npos ? std::string_view() : path.substr(0, separator + 1);
}

std::string_view base_name(std::string_view path) {
  const std::size_t separator = path.find_last_of("/\\");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

}  // namespace ploven
