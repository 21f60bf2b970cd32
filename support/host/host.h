// The few operating-system services the library needs, in DOS terms.
//
// This is the only interface that reaches the operating system. host_files.cpp (names and
// entries), host_handles.cpp (open files) and host_process.cpp (the process) implement it once
// over the primitives of host_native.h, which posix/ gives over POSIX (host_posix.cpp, with the
// name walk in host_resolver.cpp) and win32/ over Win32 (host_win32.cpp). File names are DOS-style:
// "\" and "/" both separate components, and on a case-sensitive file system each component is found
// case-insensitively (an exact spelling wins, otherwise the first match in byte order); a file
// created anew keeps the spelling given.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/values/dos_error.h"

namespace ploven::host {

// An open host file handle; closes itself when dropped.
class File {
 public:
  File() = default;
  explicit File(std::intptr_t native) : native_(native) {}
  File(File&& other) noexcept : native_(other.release()) {}
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  bool is_open() const { return native_ != invalid; }
  std::intptr_t native() const { return native_; }
  std::intptr_t release();

  static constexpr std::intptr_t invalid = -1;

 private:
  std::intptr_t native_ = invalid;
};

// The host path that a DOS-style name stands for: existing components in their host spelling, a
// missing last component as given (`exists` false). A drive prefix ("C:") is path_not_found on
// POSIX and names the drive on Windows.
DosError resolve_name(std::string_view name, std::string& host_path, bool& exists);

// The host path of `name`, which must exist (file_not_found otherwise).
DosError resolve_existing(std::string_view name, std::string& host_path);

enum class Access { read, write, read_write };

// DOS sharing modes; a host without mandatory sharing ignores them.
enum class Share { compatibility, deny_none };

// Writes where others write. A file opened to be changed (written, cut, appended to) or
// replaced, in a directory that a user other than the process's own and root can write in, is
// never reached through a symbolic link and is a plain file of one name (no hard link, device,
// FIFO, socket or directory): anything else there is access_denied, and nothing is changed.
// Someone else could have put it there to have another file written. Windows, whose rights do
// not tell simply who writes in a directory, keeps to the rule in every directory, as far as its
// calls show links (reparse points and files of several names).

// Opens an existing file. A missing last component is file_not_found, a missing directory on
// the way path_not_found; a directory, a FIFO or a device other than the null device is
// access_denied: none of them is a file that reading comes to the end of. An open for writing
// keeps to the rule above.
DosError open_existing(std::string_view name, Access access, Share share, File& file);

// Creates the file when it is missing (never cuts an existing one) and opens it read and write.
// Where others write, it is made exclusively, never through an entry in its place: one that
// another program made meanwhile is opened by the rule above, and a link that leads nowhere is
// access_denied (Windows: in every directory). Elsewhere a link that leads nowhere gets its file.
DosError create_file(std::string_view name, File& file);

// Creates a file under a name that no entry holds yet, never through an entry that exists (a
// link included, dangling or not): a name that is taken is file_exists. The file is opened read
// and write, readable by its owner alone, and marked in use for as long as this handle is open.
DosError create_new_file(std::string_view name, File& file);

// Deletes `name` when it is a plain file that no handle marks in use (one that create_new_file
// made for a run that has ended without removing it); one in use is sharing_violation, anything
// but a plain file (a link, a directory, a device) access_denied. With `only_look` the file stays
// and the result tells whether it would have been deleted.
DosError delete_unused_file(std::string_view name, bool only_look = false);

// The devices of the open operations' name prefixes ("NULL:", "CONS:", ...).
DosError open_device(std::string_view prefix, Access access, File& file);

// Reads up to buffer.size() bytes; fewer at the end of the file.
DosError read_file(File& file, std::span<std::uint8_t> buffer, std::size_t& got);

// Reads up to buffer.size() bytes from `offset` on, in one call: fewer means the end of the file.
DosError read_file_at(File& file, std::uint64_t offset, std::span<std::uint8_t> buffer,
                      std::size_t& got);

// Writes the bytes; a full disk ends the write early without an error, as DOS does.
DosError write_file(File& file, std::span<const std::uint8_t> bytes, std::size_t& written);
DosError write_file_at(File& file, std::uint64_t offset, std::span<const std::uint8_t> bytes,
                       std::size_t& written);

DosError seek_file(File& file, std::uint64_t offset);
DosError file_size(File& file, std::uint64_t& size);
DosError truncate_file(File& file, std::uint64_t length);
DosError flush_file(File& file);  // to the disk itself, not just the host's cache
DosError close_file(File& file);

bool is_character_device(const File& file);

// The clock now, in seconds since 1970 (UTC).
std::int64_t seconds_now();

// `count` 64-bit words, all zero and already mapped, for a large table that is read and written
// at random (the rebuild's sets), to be freed with std::free; null when there is no memory. Where
// the host can, a table of megabytes comes in large pages: a far smaller number of pages to map
// and to look up than in pages of 4 KiB.
std::uint64_t* zeroed_words(std::size_t count);

// The size that a file this process writes may grow to, by the limits the process runs under;
// a write past it is short, as on a full disk.
std::uint64_t file_size_limit();

// Whether two handles are open on one and the same file, under whatever names.
bool same_file(const File& a, const File& b);

// An exclusive lock keeps every other lock off; a shared one only the exclusive ones, and needs
// no write access to the file.
enum class LockKind { exclusive, shared };

// Takes a lock on the whole file, held until unlock_file or the close of the handle; waits at
// most `wait` for other holders, then fails with sharing_violation.
DosError lock_file(File& file, std::chrono::milliseconds wait, LockKind kind = LockKind::exclusive);
DosError unlock_file(File& file);

// Takes the exclusive lock of `file`, opened under `name`, waiting at most `wait` as lock_file
// does, and makes sure that `name` still names the file locked. Whoever puts a new file in the
// place of a shared one (ploven remove, the register) does it while holding the old file's lock;
// a writer that waited for that lock would otherwise write to a file that no name leads to any
// more. So while it waits, and once it has the lock, the file that the name names now is looked
// at, and when it is another one, that one is opened (with `access` and `share`) in the place of
// `file` and waited for instead; `reopened` tells whether this happened. New files taking the
// name's place for the whole wait are sharing_violation, as a lock held that long is. A name
// that names no file at the moment leaves `file` as it is.
DosError lock_named_file(std::string_view name, Access access, Share share, File& file,
                         std::chrono::milliseconds wait, bool& reopened);

// The file that `name` names, as a replacement of it must name it: where its last component is
// a symbolic link, the file that the link leads to, every further link followed (`is_link`);
// else the host path of `name` itself. `names` counts the file's names (its hard links), which a
// replacement would part from it. A link that leads nowhere is file_not_found; a link in a
// directory that others write in (`where_others_write`), and any link on a host that does not
// follow links for its callers, are refused with access_denied.
struct LinkTarget {
  std::string host_path;
  bool is_link = false;
  bool where_others_write = false;
  std::uint64_t names = 1;
};
DosError link_target(std::string_view name, LinkTarget& target);

// Where a file made through the host path `path` (an open that creates a missing file) comes to
// be: when `path` is a symbolic link that leads to no file, every further link followed, the path
// it leads to (`leads_nowhere`); else `path` itself. A host that does not follow links for its
// callers gives `path`.
DosError creation_path(const std::string& path, std::string& created, bool& leads_nowhere);

enum class FindKind {
  normal,     // files, read-only ones included (the search of delete)
  any_entry,  // also hidden and system files and directories (the look-up of rename)
};

// Find-first and find-next in one call: the names (host spelling, no directory) that match
// the last component of `pattern`, with "*" and "?" as DOS matches them, in a fixed order.
// No match is no_more_files; a missing directory path_not_found.
DosError find_files(std::string_view pattern, FindKind kind, std::vector<std::string>& names);

// Renames without ever replacing: an existing new name is access_denied.
DosError rename_entry(std::string_view old_name, std::string_view new_name);

// Replaces `to` by the file open on `from_file`, named `from`, in one atomic step; the file takes
// over the access rights of `to`, set through its own handle. A `from` that no longer names that
// file is file_not_found; a `to` that the rule above refuses is access_denied.
DosError replace_entry(File& from_file, std::string_view from, std::string_view to);

// Deletes a file; a read-only file is access_denied.
DosError delete_entry(std::string_view name);

struct LocalTime {
  int year = 1980, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};
LocalTime local_time();
// The local time at `seconds` since 1970 (UTC), by the host's time zone, with no hundredths; the
// start of 1980 when the host cannot tell.
LocalTime local_time_at(std::int64_t seconds);

// The process environment block, entries of the form name=value, in order.
std::vector<std::string> environment();

// The console is standard error.
void write_console(std::string_view bytes);

// The program's standard output (the answers to --help and --version).
void write_standard_output(std::string_view bytes);

// Whether the program's standard output is a device (a terminal, a serial line, the null
// device) rather than a file or a pipe that a program reads.
bool standard_output_is_device();

// The command tail the program was started with: on POSIX the arguments joined by single
// blanks, on Windows the command line after the program name as it was typed.
std::string command_tail_text(int argc, char** argv);

[[noreturn]] void exit_process(int code);

}  // namespace ploven::host
