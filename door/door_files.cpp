// The door's file names.
#include "door/door_files.h"

#include <string>

namespace ploven {
namespace {

// Puts the configured directories in front of fixed DOS names to make the door's paths. The
// directories are joined as they stand, with no separator added, so each has to end in its own
// backslash. The single-name functions use concat and pass on the caller's site for its error,
// while door_files joins the same pieces as plain strings, so both must change together.
constexpr std::string_view batch_stem = "DERIZ";
constexpr std::string_view batch_extension = ".BAT";
constexpr std::string_view drop_file = "DOOR.SYS";
constexpr std::string_view node_time_record = "NWORK\\DOORS.TMP";
constexpr std::string_view register_directory = "MWORK\\";

std::string joined(std::initializer_list<std::string_view> parts) {
  std::string name;
  for (const std::string_view part : parts) name += part;
  return name;
}

// Folds only a to z; any other byte must match exactly.
bool same_letters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

}  // namespace

Text batch_file_pattern(const Config& config) {
  return joined({config.batch_dir, batch_stem, "*", batch_extension});
}

std::optional<std::string> task_of_batch_file(std::string_view file_name) {
  // Tested first so that stem and extension cannot overlap and the subtraction below cannot wrap.
  // "deriz12.bat" gives "12"; "DERIZ.BAT", the name under S, gives an empty task, not none.
  if (file_name.size() < batch_stem.size() + batch_extension.size() ||
      !same_letters(file_name.substr(0, batch_stem.size()), batch_stem) ||
      !same_letters(file_name.substr(file_name.size() - batch_extension.size()), batch_extension)) {
    return std::nullopt;
  }
  return std::string(file_name.substr(
      batch_stem.size(), file_name.size() - batch_stem.size() - batch_extension.size()));
}

Text batch_file_name(const Config& config, std::string_view task_text, const Site& site) {
  return concat({config.batch_dir, batch_stem, task_text, batch_extension}, site);
}

Text drop_file_name(const Config& config, const Site& site) {
  return concat(config.node_dir, drop_file, site);
}

Text node_time_record_name(const Config& config, const Site& site) {
  return concat(config.node_dir, node_time_record, site);
}

Text register_file_name(const Config& config, const Site& site) {
  return concat({config.register_dir, register_directory, register_file_name_only}, site);
}

DoorFiles door_files(const Config& config, std::string_view task_text) {
  // Values go in by position and all are strings, so a swapped pair would still compile: keep the
  // order of DoorFiles.
  return {std::string(config_file_name),
          joined({config.batch_dir, batch_stem, task_text, batch_extension}),
          joined({config.node_dir, drop_file}),
          joined({config.node_dir, node_time_record}),
          joined({config.register_dir, register_directory, register_file_name_only}),
          config.log_path,
          joined({config.register_dir, register_directory, config_file_name})};
}

}  // namespace ploven
