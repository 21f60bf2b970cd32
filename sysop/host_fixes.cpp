// The fixes in the host's terms.
#include "sysop/host_fixes.h"

#include <algorithm>

namespace ploven::sysop {
namespace {

#ifdef _WIN32
// Builds the text of the fixes offered with a finding, as shell commands or as DOS commands and
// directions for an editor. The host is settled at compile time by this constant, and the public
// functions branch on it. They only return text: nothing is run here.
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

// A command that makes or rewrites the board's files runs as the board's user, so that what it
// makes is that user's: sudo -u when check runs as another user.
std::string as_board_user(const FixUsers& users, std::string_view command) {
  if (users.running.uid == users.board.uid) return std::string(command);
  return "sudo -u " + users.board.name + " " + std::string(command);
}

// A command that only root (or the entry's owner) may run.
std::string as_root(const FixUsers& users, std::string_view command) {
  if (host::is_superuser(users.running)) return std::string(command);
  return "sudo " + std::string(command);
}

}  // namespace

char entry_separator() { return dos_host ? '\\' : '/'; }

std::string host_spelling(std::string_view path) {
  std::string text(path);
  std::replace(text.begin(), text.end(), dos_host ? '/' : '\\', entry_separator());
  return text;
}

std::string quoted(std::string_view host_path) {
  if (dos_host) {
    std::string text(1, '"');
    text += host_path;
    text += '"';
    return text;
  }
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

std::string make_directory_fix(const FixUsers& users, std::string_view host_path) {
  if (dos_host) return "MD " + quoted(host_path);
  return as_board_user(users, "mkdir -p " + quoted(host_path));
}

std::string rights_fix(const FixUsers& users, const host::Refusal& refusal) {
  const std::string path = quoted(refusal.path);
  if (refusal.read_only_file_system)
    return "mount the file system that holds " + path + " for writing";
  if (dos_host) {
    return "ATTRIB -R " + path + " (and let " + users.board.name +
           " change it in its Properties, Security)";
  }
  if (refusal.sticky_directory) return as_root(users, "chown " + users.board.name + " " + path);
  const std::string bits = bits_of(refusal.lacking);
  // The board's user may change the modes of its own entries, and so may root.
  if (refusal.user_owns) {
    const std::string command = "chmod u+" + bits + " " + path;
    return host::is_superuser(users.running) ? command : as_board_user(users, command);
  }
  if (refusal.user_in_group) return as_root(users, "chmod g+" + bits + " " + path);
  // A directory on the way that the board's user does not own: let others pass through it.
  if (refusal.lacking == "search") return as_root(users, "chmod o+x " + path);
  return as_root(users, "chown " + users.board.name + " " + path) + " && " +
         as_root(users, "chmod u+" + bits + " " + path);
}

std::string ctrl_z_fix(const FixUsers& users, std::string_view host_path) {
  if (dos_host) return "remove the Ctrl-Z byte (code 26) with an editor, while no door runs";
  return as_board_user(users, "sed -i 's/\\x1a//g' " + quoted(host_path));
}

std::string crlf_fix(const FixUsers& users, std::string_view host_path) {
  if (dos_host) return "save it with CR LF line ends in an editor, while no door runs";
  // A command to paste whole: the last line gets its line end too, and the caution is a comment.
  return as_board_user(users, "sed -i -e 's/\\r*$/\\r/' -e '$a\\' " + quoted(host_path)) +
         "  # while no door runs";
}

std::string end_line_fix(const FixUsers& users, std::string_view host_path, int line,
                         char separator) {
  const std::string n = std::to_string(line);
  if (dos_host) return "end line " + n + " with " + std::string(1, separator) + " in an editor";
  return as_board_user(users, "sed -i '" + n + "s|\\(\\r*\\)$|" + std::string(1, separator) +
                                  "\\1|' " + quoted(host_path));
}

std::string trim_line_fix(const FixUsers& users, std::string_view host_path, int line) {
  const std::string n = std::to_string(line);
  if (dos_host) return "take the blanks off both ends of line " + n + " in an editor";
  return as_board_user(
      users, "sed -i '" + n + "s|^ *||; " + n + "s| *\\(\\r*\\)$|\\1|' " + quoted(host_path));
}

std::string rebuild_config_fix(const FixUsers& users, std::string_view host_path,
                               std::string_view log_path) {
  if (dos_host) return "write " + quoted(log_path) + " as line 3 of " + quoted(host_path);
  return "printf '%s\\r\\n' 'vornaq reads only line 3 of this file' - " + quoted(log_path) + " | " +
         as_board_user(users, "tee " + quoted(host_path)) + " >/dev/null";
}

}  // namespace ploven::sysop
