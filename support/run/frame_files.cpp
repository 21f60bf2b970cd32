// What the channels take from the running program (channels/run_files.h), out of its frame.
#include "support/channels/run_files.h"
#include "support/run/process_frame.h"

namespace ploven {

std::map<std::int16_t, Channel>& open_channels() { return process_frame().channels.open; }

Effects& effects() { return *process_frame().context.effects; }

std::string based_name(std::string_view base, std::string_view name) {
  const bool rooted = !name.empty() && (name[0] == '\\' || name[0] == '/');
  const bool drive = name.size() >= 2 && name[1] == ':';
  // "." is where the host starts a name anyway.
  if (base.empty() || base == "." || rooted || drive) return std::string(name);
  std::string based(base);
  if (based.back() != '/' && based.back() != '\\') based += '/';
  based += name;
  return based;
}

std::string based_name(std::string_view name) {
  return based_name(process_frame().context.base_directory, name);
}

}  // namespace ploven
