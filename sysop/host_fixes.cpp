// The fixes in the host's terms.
#include "sysop/host_fixes.h"

namespace ploven::sysop {
namespace {

#ifdef _WIN32
constexpr bool dos_host = true;
#else
constexpr bool dos_host = false;
#endif

std::string bits_of(std::string_view lacking) {
  if (lacking == "search") return "x";
  if (lacking == "read") return "r";
  if (lacking == "write") return "w";
  return "rw";
}

}  // namespace

char entry_separator() { return dos_host ? '\\' : '/'; }

std::string quoted(std::string_view host_path) {
  if (dos_host) return "\"" + std::string(host_path) + "\"";
  std::string text = "'";
  for (const char c : host_path) {
    if (c == '\'') {
      text += "'\\''";
    } else {
      text += c;
    }
  }
  return text + "'";
}

std::string make_directory_fix(std::string_view host_path) {
  if (dos_host) return "MD " + quoted(host_path) + ", or correct PLOVEN.CFG";
  return "mkdir -p " + quoted(host_path) + ", or correct PLOVEN.CFG";
}

std::string rights_fix(const host::DoorUser& user, const host::Refusal& refusal) {
  const std::string path = quoted(refusal.path);
  if (refusal.read_only_file_system)
    return "mount the file system that holds " + path + " for writing";
  if (dos_host) {
    return "ATTRIB -R " + path + " (and let " + user.name +
           " change it in its Properties, Security)";
  }
  if (refusal.sticky_directory) {
    return "chown " + user.name + " " + path + " (its directory lets only a file's owner " +
           "replace it)";
  }
  const std::string bits = bits_of(refusal.lacking);
  if (refusal.user_owns) return "chmod u+" + bits + " " + path;
  if (refusal.user_in_group) return "chmod g+" + bits + " " + path;
  // A directory on the way that the board's user does not own: let others pass through it.
  if (refusal.lacking == "search") return "chmod o+x " + path;
  return "chown " + user.name + " " + path + " && chmod u+" + bits + " " + path;
}

std::string ctrl_z_fix(std::string_view host_path) {
  if (dos_host) return "remove the Ctrl-Z byte (code 26) with an editor, while no door runs";
  return "sed -i 's/\\x1a//g' " + quoted(host_path) + ", while no door runs";
}

std::string crlf_fix(std::string_view host_path) {
  if (dos_host) return "save it with CR LF line ends in an editor, while no door runs";
  // A command to paste whole: the last line gets its line end too, and the caution is a comment.
  return "sed -i -e 's/\\r*$/\\r/' -e '$a\\' " + quoted(host_path) + "  # while no door runs";
}

}  // namespace ploven::sysop
