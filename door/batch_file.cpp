// The node batch file's name, built and taken apart.
#include "door/batch_file.h"

namespace ploven {
namespace {

// Joins a directory, the fixed prefix, a task and the extension into a node's batch file name, and
// strips the same prefix and extension to get the task back, so both directions depend on these
// two constants.
constexpr std::string_view prefix = "DERIZ";
constexpr std::string_view extension = ".BAT";

bool same_letters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

}  // namespace

Text batch_file_name(const Text& batch_dir, const Text& task, const Site& site) {
  return concat({batch_dir, prefix, task, extension}, site);
}

Text batch_file_pattern(const Text& batch_dir) {
  return Text(batch_dir) + Text(prefix) + "*" + Text(extension);
}

std::optional<std::string> task_of_batch_file(std::string_view file_name) {
  // The size test has to come first: for a name shorter than the extension, the subtraction in the
  // last test would wrap round and substr would throw.
  if (file_name.size() < prefix.size() + extension.size() ||
      !same_letters(file_name.substr(0, prefix.size()), prefix) ||
      !same_letters(file_name.substr(file_name.size() - extension.size()), extension)) {
    return std::nullopt;
  }
  return std::string(
      file_name.substr(prefix.size(), file_name.size() - prefix.size() - extension.size()));
}

}  // namespace ploven
