// The host layer: the resolver, the DOS rules of files, and the file services over POSIX.
#include "support/host/host.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lock_probes.h"
#include "support/host/host_native.h"
#include "support/values/dos_name.h"
#include "test_support.h"

namespace ploven {
namespace {

namespace fs = std::filesystem;
using namespace std::literals;
using host::Access;
using host::File;
using host::FindKind;
using Entries = std::vector<std::string>;

// ---- A temporary folder ---------------------------------------------------------------------

void make_file(const fs::path& path, std::string_view bytes = "") {
  // A bare name such as "old.txt" has no parent, so nothing is made for it; "a/b/c.txt" gets both
  // folders first, since the stream below makes a file but no directory.
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  // Opening for output empties a file that is already there, so the bytes given are the whole
  // content afterwards. The stream closes as it goes out of scope, and the file is complete when
  // the function returns.
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The bytes are taken as they are, NULs and line ends included. A file that cannot be opened gives
// "", just as an empty one does, so a test that cares whether the file is there has to ask
// fs::exists or tree() too.
std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every entry below `directory`: "dir/" for a directory, "name=bytes" for a file, sorted.
Entries tree(const fs::path& directory = ".") {
  Entries entries;
  for (const auto& entry : fs::recursive_directory_iterator(directory)) {
    // Relative names with "/" keep the random part of the temporary folder out of the expected
    // lists.
    const std::string name = entry.path().lexically_relative(directory).generic_string();
    if (entry.is_directory()) {
      entries.push_back(name + "/");
    } else {
      // A link to a file is read through: a link.tmp that points to drop.sys shows as
      // "link.tmp=drop". A dangling link shows as "name=" with nothing after it, so it still
      // counts as an entry.
      entries.push_back(name + "=" + contents(entry.path()));
    }
  }
  // The iterator gives entries in no set order. The sort goes by bytes, upper case before lower,
  // so "nwork/New.Dat=abc" stands before "nwork/doors.tmp=record", and the expected lists must be
  // written in that order.
  std::sort(entries.begin(), entries.end());
  return entries;
}

// Reads from the start whatever the position was, and leaves the position at the end of the file.
// The end is the first read that succeeds with a count of 0.
std::string read_all(File& file) {
  std::string bytes;
  EXPECT_EQ(host::seek_file(file, 0), DosError::none);
  std::uint8_t buffer[7];  // small, so that the reads go on past the first
  for (;;) {
    // Reset for each round, so that a failed read which leaves the count alone ends the loop
    // instead of repeating the last piece for ever.
    std::size_t got = 0;
    EXPECT_EQ(host::read_file(file, buffer, got), DosError::none);
    if (got == 0) break;
    bytes.append(reinterpret_cast<const char*>(buffer), got);
  }
  return bytes;
}

// Hands over the text as bytes in one call. The result and the count are separate answers: a write
// can return no error and still have taken fewer bytes than it was given, so callers look at both.
DosError write_all(File& file, std::string_view bytes, std::size_t& written) {
  return host::write_file(file, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                          written);
}

// Gives each test an empty folder under /tmp as its current directory, so that tests can pass
// short relative names and compare everything they left behind with tree(). The current directory
// belongs to the whole process, so two of these tests must not run at once in threads of one
// process.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the name it chose over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/host_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    previous_ = fs::current_path();
    fs::current_path(root_);
  }

  void TearDown() override {
    // The way back comes first: with the current directory deleted, relative names would lead
    // nowhere and the next test's SetUp could not read the path it has to save.
    fs::current_path(previous_);
    fs::remove_all(root_);
  }

  // "@" stands for the temporary folder, "^" for it in upper case with DOS separators.
  std::string expand(std::string_view text) const {
    // For "/tmp/host_test.aB3xYz" this gives "\TMP\HOST_TEST.AB3XYZ", so a "^" name is found only
    // if every component is matched without regard to case.
    std::string dos_root = root_;
    for (char& c : dos_root) {
      // toupper is defined only for values of unsigned char, hence the inner cast for a char that
      // may be negative.
      c = c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    std::string out;
    for (const char c : text) {
      if (c == '@') {
        out += root_;
      } else if (c == '^') {
        out += dos_root;
      } else {
        out += c;
      }
    }
    return out;
  }

  // Runs `check` inside a new folder of its own holding `files` ("name=bytes" or "dir/").
  template <typename Check>
  void in_fresh_folder(std::initializer_list<std::string_view> files, Check check) {
    // The counter gives case1, case2 and so on within one test, so no case sees what an earlier
    // one left. The path starts from root_, which is absolute, so it holds whatever the current
    // directory is.
    const fs::path folder = fs::path(root_) / ("case" + std::to_string(++folders_));
    fs::create_directory(folder);
    for (const std::string_view file : files) {
      // An entry must not be empty, as back() needs a last character, and one that does not end in
      // "/" must hold an "=".
      if (file.back() == '/') {
        fs::create_directories(folder / file.substr(0, file.size() - 1));
      } else {
        // The first "=" ends the name and the rest is content, so "door.sys=old" makes door.sys
        // holding "old", and a name itself cannot hold an "=".
        const std::size_t equals = file.find('=');
        make_file(folder / file.substr(0, equals), file.substr(equals + 1));
      }
    }
    fs::current_path(folder);
    // A return or a failed ASSERT inside `check` leaves only the lambda, so the step back to root_
    // below still happens and the next case starts from the right place.
    check();
    fs::current_path(root_);
  }

  // The absolute path that mkdtemp made, without a separator at its end; expand() relies on that
  // when it puts "@/bbs" together.
  std::string root_;
  fs::path previous_;
  int folders_ = 0;
};

// ---- The resolver ---------------------------------------------------------------------------

TEST_F(HostTest, ResolveNameFindsEachComponentCaseInsensitively) {
  make_file("nwork/doors.tmp");
  make_file("bbs/mwork/ploven.dat");
  // These three names differ only in case, as do "Dir" and "dir" below, so /tmp has to be on a
  // file system that tells case apart.
  make_file("mixed/data.txt");
  make_file("mixed/Data.txt");
  make_file("mixed/DATA.TXT");
  // "D" comes before "d" in byte order, so DIR resolves to this empty folder and not to the one
  // that holds inner.txt.
  fs::create_directory("Dir");
  make_file("dir/inner.txt");

  // `path` and `exists` are looked at only where `want` is none. A missing last component is still
  // a success, with `exists` false, because a create needs the path it would get.
  struct Case {
    std::string_view name;
    DosError want;
    std::string_view path;
    bool exists;
  };
  // The row with the NUL carries the sv suffix because a plain literal would be cut at the NUL
  // before the resolver ever saw the rest. It shows that a name ends at its first NUL.
  const Case cases[] = {
      {"NWORK\\DOORS.TMP", DosError::none, "nwork/doors.tmp", true},
      {"nwork/doors.tmp", DosError::none, "nwork/doors.tmp", true},
      {"NWORK\\NEW.TMP", DosError::none, "nwork/NEW.TMP", false},
      {"MIXED\\Data.txt", DosError::none, "mixed/Data.txt", true},  // the exact spelling wins
      {"MIXED\\dAtA.tXt", DosError::none, "mixed/DATA.TXT", true},  // else the first in bytes
      // The first directory in byte order is taken even when another spelling holds the file.
      {"DIR\\INNER.TXT", DosError::none, "Dir/INNER.TXT", false},
      {"dir\\INNER.TXT", DosError::none, "dir/inner.txt", true},
      {"@/bbs/MWORK\\PLOVEN.DAT", DosError::none, "@/bbs/mwork/ploven.dat", true},
      {"^\\NWORK/doors.TMP", DosError::none, "@/nwork/doors.tmp", true},
      {".\\NWORK\\..\\nwork\\DOORS.TMP", DosError::none, "./nwork/../nwork/doors.tmp", true},
      {"NWORK\\DOORS.TMP\0MORE"sv, DosError::none, "nwork/doors.tmp", true},
      {"\\", DosError::none, "/", true},
      {"NOWHERE\\DOORS.TMP", DosError::path_not_found, "", false},
      {"NWORK\\DOORS.TMP\\X", DosError::path_not_found, "", false},
      {"NWORK\\", DosError::path_not_found, "", false},
      {"NWORK\\DOORS.TMP\\", DosError::path_not_found, "", false},
      {"C:\\NWORK\\DOORS.TMP", DosError::path_not_found, "", false},
      {"c:doors.tmp", DosError::path_not_found, "", false},
  };
  for (const Case& c : cases) {
    const std::string name = expand(c.name);
    // Both results start out wrong on purpose, `exists` as the opposite of what is expected, so a
    // resolver that succeeds without setting them is caught.
    std::string path = "stale";
    bool exists = !c.exists;
    EXPECT_EQ(host::resolve_name(name, path, exists), c.want) << name;
    if (c.want != DosError::none) continue;
    EXPECT_EQ(path, expand(c.path)) << name;
    EXPECT_EQ(exists, c.exists) << name;
  }
}

// ---- Opening and creating -------------------------------------------------------------------

TEST_F(HostTest, OpenExistingMapsWhatIsMissingOrNotAFile) {
  make_file("nwork/doors.tmp", "record");
  // A plain open of this for reading waits until a writer comes, so a host that simply opened it
  // would hang here and not just fail.
  ASSERT_EQ(::mkfifo("nwork/queue", 0600), 0);  // with no program at its other end
  // The links give devices a name in the folder, so these rows pass through the search without
  // case and through a link before the kind of file is judged.
  fs::create_symlink("/dev/zero", "nwork/zero");
  fs::create_symlink("/dev/urandom", "nwork/random");
  fs::create_symlink("/dev/null", "nwork/null");
  struct Case {
    std::string_view name;
    Access access;
    DosError want;
  };
  // The error tells which part is wrong: a missing last component is file_not_found, while a
  // missing folder, or a file used as one as in DOORS.TMP\X, is path_not_found. What is there but
  // cannot be used as a file is access_denied.
  const Case cases[] = {
      {"NWORK\\DOORS.TMP", Access::read, DosError::none},
      {"nwork\\Doors.Tmp", Access::read_write, DosError::none},
      {"NWORK\\MISSING.TMP", Access::read, DosError::file_not_found},
      {"NOWHERE\\DOORS.TMP", Access::read, DosError::path_not_found},
      {"NWORK\\DOORS.TMP\\X", Access::read, DosError::path_not_found},
      {"NWORK", Access::read, DosError::access_denied},
      {"NWORK", Access::write, DosError::access_denied},
      {"NWORK\\QUEUE", Access::read, DosError::access_denied},
      {"NWORK\\QUEUE", Access::read_write, DosError::access_denied},
      // A device never comes to the end of its data; the null device throws output away.
      {"NWORK\\ZERO", Access::read, DosError::access_denied},
      {"NWORK\\RANDOM", Access::read_write, DosError::access_denied},
      {"/dev/full", Access::write, DosError::access_denied},
      {"/dev/zero", Access::read, DosError::access_denied},
      {"/dev/null", Access::read_write, DosError::none},
      {"NWORK\\NULL", Access::read, DosError::none},
      {"C:\\NWORK\\DOORS.TMP", Access::read, DosError::path_not_found},
  };
  for (const Case& c : cases) {
    File file;
    EXPECT_EQ(host::open_existing(c.name, c.access, host::Share::compatibility, file), c.want)
        << c.name;
    EXPECT_EQ(file.is_open(), c.want == DosError::none) << c.name;
    // The null device is at its end at once and would read as "", not "record". ends_with minds
    // the case, so the link's spelling and the device's own are both named.
    if (file.is_open() && !c.name.ends_with("NULL") && !c.name.ends_with("null")) {
      EXPECT_EQ(read_all(file), "record") << c.name;
    }
  }
}

TEST_F(HostTest, CreateKeepsTheGivenSpellingAndNeverCuts) {
  make_file("nwork/doors.tmp", "record");
  {
    // The block closes the handle, so the tree() calls further down read a file that is complete
    // and no longer open here.
    File file;
    ASSERT_EQ(host::create_file("NWORK\\New.Dat", file), DosError::none);
    std::size_t written = 0;
    ASSERT_EQ(write_all(file, "abc", written), DosError::none);
    EXPECT_EQ(written, 3u);
  }
  {
    File file;
    ASSERT_EQ(host::create_file("NWORK\\DOORS.TMP", file), DosError::none);
    EXPECT_EQ(read_all(file), "record");  // opened read and write, nothing cut
  }
  // Taken after the two successful creates, so that the failing ones below can be compared against
  // it: none may leave so much as an empty file.
  const Entries failures_create_nothing = tree();
  const struct {
    std::string_view name;
    DosError want;
  } failures[] = {
      {"NOWHERE\\X.DAT", DosError::path_not_found},
      {"C:\\X.DAT", DosError::path_not_found},
      {"X.DAT\\", DosError::path_not_found},
      {"NWORK", DosError::access_denied},
  };
  for (const auto& c : failures) {
    File file;
    EXPECT_EQ(host::create_file(c.name, file), c.want) << c.name;
    EXPECT_FALSE(file.is_open()) << c.name;
  }
  EXPECT_EQ(tree(), failures_create_nothing);
  // The folder was found as nwork though it was asked for as NWORK, while the new file has the
  // exact spelling of the call. The file that was there keeps its own spelling and content.
  EXPECT_EQ(tree(), (Entries{"nwork/", "nwork/New.Dat=abc", "nwork/doors.tmp=record"}));
}

// Where a create through a name makes its file, told beforehand: the same path that the create
// then makes, a link that leads nowhere followed to its end, and the same failure where the
// create fails.
TEST_F(HostTest, CreationPathIsWhereTheCreateMakesTheFile) {
  // The name asked for is REG.DAT in each case; only what stands under that name changes.
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // name -> target, in the folder
    std::string made;                                        // "" when the create fails
    // True only where the create goes through a link to a target that is not there yet. A link to
    // a file that is there gives false.
    bool leads_nowhere;
  };
  // A link's target counts from the folder that holds the link: sub/LINK.DAT pointing to REAL.DAT
  // leads to sub/REAL.DAT, not to REAL.DAT. When the target is already there, the path stays the
  // link's own name, REG.DAT.
  const std::vector<Case> cases = {
      {"a plain file", {}, "REG.DAT", false},
      {"a link to a missing file", {{"REG.DAT", "REAL.DAT"}}, "REAL.DAT", true},
      {"a link into a directory", {{"REG.DAT", "sub/REAL.DAT"}}, "sub/REAL.DAT", true},
      {"a link to a link to a missing file",
       {{"REG.DAT", "sub/LINK.DAT"}, {"sub/LINK.DAT", "REAL.DAT"}},
       "sub/REAL.DAT",
       true},
      {"a link to a file that is there", {{"REG.DAT", "sub/HERE.DAT"}}, "REG.DAT", false},
      {"a link into a missing directory", {{"REG.DAT", "gone/REAL.DAT"}}, "", false},
      {"a loop of links", {{"REG.DAT", "OTHER.DAT"}, {"OTHER.DAT", "REG.DAT"}}, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    in_fresh_folder({"sub/", "sub/HERE.DAT=here"}, [&] {
      // A symlink can be made before its target is there, which is how the dangling chains and the
      // loop come about whatever the order of the list.
      for (const auto& [name, target] : c.links) fs::create_symlink(target, name);
      std::string path;
      bool exists = false;
      // The name resolves in all the cases, even for the loop and the missing directory; it is
      // creation_path and the create that have to report those.
      ASSERT_EQ(host::resolve_name("REG.DAT", path, exists), DosError::none);
      std::string created;
      bool leads_nowhere = false;
      // Has to be asked before the create: once the target has been made, the link no longer leads
      // nowhere and the answer would be another one.
      const DosError predicted = host::creation_path(path, created, leads_nowhere);
      File file;
      const DosError made = host::create_file("REG.DAT", file);
      EXPECT_EQ(predicted, made);
      // The prediction already had to equal the create's error above, so a failing case needs no
      // more than proof that it did fail; the path has no meaning then.
      if (c.made.empty()) {
        EXPECT_NE(made, DosError::none);
        return;
      }
      EXPECT_EQ(made, DosError::none);
      EXPECT_EQ(created, c.made);
      EXPECT_EQ(leads_nowhere, c.leads_nowhere);
      // is_regular_file follows links, so REG.DAT passes as well when it is a link to
      // sub/HERE.DAT.
      EXPECT_TRUE(fs::is_regular_file(c.made)) << c.made;
    });
  }
}

// A scratch file is made afresh under a name nothing holds, and never through a planted entry:
// whatever the name already stands for stays as it was.
TEST_F(HostTest, CreateNewNeverGoesThroughAnExistingEntry) {
  make_file("data/register.dat", "register");
  // The target counts from the link's own folder, so this one points to data/register.dat.
  fs::create_symlink("register.dat", "data/link.tmp");
  fs::create_symlink("missing.dat", "data/dangling.tmp");
  // A second name for the same data: a create that emptied this file would empty the register too.
  fs::create_hard_link("data/register.dat", "data/hard.tmp");
  fs::create_directory("data/dir.tmp");
  // tree() reads through links, so a write through link.tmp or hard.tmp would change register's
  // bytes in this list, and a create through dangling.tmp would add data/missing.dat to it.
  const Entries before = tree();
  // Any kind of entry makes the name taken, and it is found without regard to case: "Register.Dat"
  // is refused because of register.dat.
  const struct {
    std::string_view name;
    DosError want;
  } taken[] = {
      {"DATA\\LINK.TMP", DosError::file_exists},     {"data\\dangling.tmp", DosError::file_exists},
      {"DATA\\HARD.TMP", DosError::file_exists},     {"DATA\\DIR.TMP", DosError::file_exists},
      {"DATA\\Register.Dat", DosError::file_exists}, {"NOWHERE\\X.TMP", DosError::path_not_found},
  };
  for (const auto& c : taken) {
    File file;
    EXPECT_EQ(host::create_new_file(c.name, file), c.want) << c.name;
    EXPECT_FALSE(file.is_open()) << c.name;
  }
  EXPECT_EQ(tree(), before);
  EXPECT_FALSE(fs::exists("data/missing.dat"));

  File file;
  ASSERT_EQ(host::create_new_file("DATA\\New.Tmp", file), DosError::none);
  struct stat status {};
  ASSERT_EQ(stat("data/New.Tmp", &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u) << "a scratch file is its owner's alone";
  std::size_t written = 0;
  ASSERT_EQ(write_all(file, "new", written), DosError::none);
  // Read through a second open while `file` is still held, so the bytes can be seen by others
  // without a flush or a close.
  EXPECT_EQ(contents("data/New.Tmp"), "new");
}

// The host's own create, below the check of the name: an entry planted between the check and
// the create (a link to a file, a dangling link, a file, a directory) is never opened nor
// followed, so nothing it stands for is touched or made.
TEST_F(HostTest, NativeCreateNewRefusesAnEntryPlantedAfterTheNameCheck) {
  make_file("data/register.dat", "register");
  fs::create_symlink("register.dat", "data/link.tmp");
  fs::create_symlink("missing.dat", "data/dangling.tmp");
  // Even the folder this link points to is missing. The answer must still be file_exists, which
  // shows that the link itself was judged and not its target.
  fs::create_symlink("/nowhere/at/all", "data/far.tmp");
  make_file("data/taken.tmp", "taken");
  fs::create_directory("data/dir.tmp");
  const Entries before = tree();
  // These are the exact host spellings, because this call is made below the name search and gets
  // the path as it will be used.
  for (const std::string_view path : {"data/link.tmp", "data/dangling.tmp", "data/far.tmp",
                                      "data/taken.tmp", "data/dir.tmp", "data/register.dat"}) {
    File file;
    EXPECT_EQ(host::native::create_new_file(std::string(path), file), DosError::file_exists)
        << path;
    EXPECT_FALSE(file.is_open()) << path;
  }
  EXPECT_EQ(tree(), before);
  EXPECT_FALSE(fs::exists("data/missing.dat"));
  // tree() cannot tell a link from a plain file with the same bytes. symlink_status does not
  // follow the link, so it shows that the link itself was not replaced by a file.
  EXPECT_EQ(fs::symlink_status("data/link.tmp").type(), fs::file_type::symlink);

  File file;
  // A free name works through the same call, so the refusals above are due to the entries and not
  // to the folder.
  ASSERT_EQ(host::native::create_new_file("data/fresh.tmp", file), DosError::none);
  EXPECT_TRUE(file.is_open());
}

// Only a plain file that no handle marks in use goes: a killed run's scratch file, never a live
// one's, never a link (only the link would go, but it is not a run's) or a directory.
TEST_F(HostTest, DeleteUnusedFileSparesLiveFilesAndWhatIsNoPlainFile) {
  make_file("node/left.tmp", "left by a killed run");
  make_file("node/drop.sys", "drop");
  fs::create_symlink("drop.sys", "node/link.tmp");
  fs::create_directory("node/dir.tmp");
  File live;
  // Kept open through the whole table; the open handle is what marks this file as in use.
  ASSERT_EQ(host::create_new_file("NODE\\LIVE.TMP", live), DosError::none);
  // Each refusal has its own error, so a caller can tell a file in use from something that is not
  // a plain file and from a name that is gone.
  const struct {
    std::string_view name;
    DosError want;
  } cases[] = {
      {"NODE\\LIVE.TMP", DosError::sharing_violation},
      {"NODE\\LINK.TMP", DosError::access_denied},
      {"NODE\\DIR.TMP", DosError::access_denied},
      {"NODE\\GONE.TMP", DosError::file_not_found},
      {"NODE\\LEFT.TMP", DosError::none},
  };
  for (const auto& c : cases) EXPECT_EQ(host::delete_unused_file(c.name), c.want) << c.name;
  // Of the five names tried only left.tmp has gone. drop.sys is listed to show that the delete did
  // not reach the target of link.tmp.
  EXPECT_EQ(tree(), (Entries{"node/", "node/LIVE.TMP=", "node/dir.tmp/", "node/drop.sys=drop",
                             "node/link.tmp=drop"}));
  // The same file can be deleted once its handle is closed, so the refusal came from the handle
  // and not from the name or the empty content.
  ASSERT_EQ(host::close_file(live), DosError::none);
  EXPECT_EQ(host::delete_unused_file("NODE\\LIVE.TMP"), DosError::none);
}

TEST_F(HostTest, ReadWriteSeekSizeAndTruncate) {
  File file;
  ASSERT_EQ(host::create_file("DATA.BIN", file), DosError::none);
  // A NUL, a 0x1A and a CR LF pair are the bytes that text handling would cut at or change. The 26
  // bytes also take read_all() four reads of 7, 7, 7 and 5 before the one that gives 0.
  const std::string bytes = "A\0B\x1a\r\nlonger than one read"s;
  std::size_t written = 0;
  ASSERT_EQ(write_all(file, bytes, written), DosError::none);
  EXPECT_EQ(written, bytes.size());
  EXPECT_EQ(read_all(file), bytes);
  EXPECT_FALSE(host::is_character_device(file));

  std::uint64_t size = 0;
  ASSERT_EQ(host::file_size(file, size), DosError::none);
  EXPECT_EQ(size, bytes.size());

  std::uint8_t buffer[4] = {};
  std::size_t got = 0;
  // Offset 0 is "A", 1 the NUL, 2 the "B", so four bytes from offset 2 are B, 0x1A, CR and LF.
  ASSERT_EQ(host::seek_file(file, 2), DosError::none);
  ASSERT_EQ(host::read_file(file, buffer, got), DosError::none);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), got), "B\x1a\r\n");

  ASSERT_EQ(host::truncate_file(file, 3), DosError::none);
  ASSERT_EQ(host::file_size(file, size), DosError::none);
  EXPECT_EQ(size, 3u);
  // The file is 3 bytes long by now. A seek past its end is no error, the read there gives 0
  // bytes, and the last check shows that neither made the file longer.
  ASSERT_EQ(host::seek_file(file, 10), DosError::none);
  ASSERT_EQ(host::read_file(file, buffer, got), DosError::none);
  EXPECT_EQ(got, 0u);  // past the end
  EXPECT_EQ(host::flush_file(file), DosError::none);
  EXPECT_EQ(host::close_file(file), DosError::none);
  EXPECT_EQ(contents("DATA.BIN"), "A\0B"s);
}

// A full disk is a short write and no error: the caller turns the short count into its own.
TEST_F(HostTest, WriteToAFullDiskIsAShortWrite) {
  File file;
  ASSERT_EQ(host::create_file("FULL.DAT", file), DosError::none);
  rlimit previous{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  // Going over the limit raises SIGXFSZ, which would end the process by default. Ignored, it lets
  // the write come back with a count or an error instead.
  const auto previous_handler = signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit is lowered; the hard one stays, so the old value can be set again
  // afterwards without special rights.
  rlimit limit = previous;
  limit.rlim_cur = 4;  // the disk has room for four bytes
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  std::size_t written = 99;
  // Ten bytes meet a limit of four: "0123" goes to the file, and the six that are left must show
  // only in the count.
  const DosError error = write_all(file, "0123456789", written);
  // The limit holds for the whole process, so it and the signal handler are put back before the
  // first check, which may have to write a report.
  setrlimit(RLIMIT_FSIZE, &previous);
  signal(SIGXFSZ, previous_handler);
  EXPECT_EQ(error, DosError::none);
  EXPECT_EQ(written, 4u);
  EXPECT_EQ(contents("FULL.DAT"), "0123");
}

TEST_F(HostTest, OpenDevice) {
  struct Case {
    std::string_view prefix;
    DosError want;
  };
  // The prefix is taken in either case. Printers and serial ports are known names with no device
  // behind them, so they give invalid_drive, and the file stays closed.
  const Case cases[] = {
      {"NULL:", DosError::none},          {"null:", DosError::none},
      {"KYBD:", DosError::none},          {"SCRN:", DosError::none},
      {"CONS:", DosError::none},          {"LPT1:", DosError::invalid_drive},
      {"LPT3:", DosError::invalid_drive}, {"COM1:", DosError::invalid_drive},
      {"COM4:", DosError::invalid_drive},
  };
  for (const Case& c : cases) {
    File file;
    EXPECT_EQ(host::open_device(c.prefix, Access::read_write, file), c.want) << c.prefix;
    EXPECT_EQ(file.is_open(), c.want == DosError::none) << c.prefix;
    if (!file.is_open()) continue;
    // A handle of its own: closing it leaves the process's standard streams alone.
    EXPECT_GT(file.native(), 2) << c.prefix;
  }

  File null;
  ASSERT_EQ(host::open_device("NULL:", Access::read_write, null), DosError::none);
  EXPECT_TRUE(host::is_character_device(null));
  std::uint8_t buffer[8];
  // Starts at a count that cannot come from an 8-byte buffer, so the 0 below must have been set by
  // the read.
  std::size_t got = 99;
  EXPECT_EQ(host::read_file(null, buffer, got), DosError::none);
  EXPECT_EQ(got, 0u);
  std::size_t written = 0;
  EXPECT_EQ(write_all(null, "gone", written), DosError::none);
  // The null device reports all four bytes as taken though it keeps none, so a caller does not
  // mistake it for a full disk.
  EXPECT_EQ(written, 4u);
}

// A pipe gives what it has at hand and the read ends there, without waiting for the buffer to
// fill; it has no position, no size and no disk to flush to, and none of these is an error.
TEST_F(HostTest, APipeGivesWhatIsAtHandAndHasNoPositionOrSize) {
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);  // a second read would fail, not wait
  // From here on the two File objects own the ends of the pipe and close them when the test ends,
  // on an early return too.
  File reader(ends[0]);
  File writer(ends[1]);
  std::size_t written = 0;
  ASSERT_EQ(write_all(writer, "abc", written), DosError::none);

  std::uint8_t buffer[16];
  std::size_t got = 0;
  // Three bytes are there and sixteen are asked for. The writer is still open, so a read that
  // tried to fill the buffer would run into an empty pipe and fail.
  EXPECT_EQ(host::read_file(reader, buffer, got), DosError::none);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), got), "abc");
  // The kernel refuses to seek on a pipe; the host is expected to turn that into success, and
  // likewise for the size and the flush below.
  EXPECT_EQ(host::seek_file(reader, 2), DosError::none);
  std::uint64_t size = 99;
  EXPECT_EQ(host::file_size(reader, size), DosError::none);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(host::flush_file(writer), DosError::none);
}

// F_GETFD fails only for a number that is not open. Numbers are given out again, so this has to be
// asked before anything else opens a file, or a closed descriptor may look open.
bool descriptor_is_open(std::intptr_t fd) { return fcntl(static_cast<int>(fd), F_GETFD) != -1; }

// Follows one descriptor by its number through move, assignment, close and release, and checks at
// each step that exactly one owner is left to close it.
TEST_F(HostTest, FileOwnsItsDescriptor) {
  make_file("A.TXT");
  File a;
  ASSERT_EQ(host::open_existing("A.TXT", Access::read, host::Share::compatibility, a),
            DosError::none);
  const std::intptr_t first = a.native();
  // With close-on-exec set, a program started from this process does not inherit the file.
  EXPECT_TRUE(fcntl(static_cast<int>(first), F_GETFD) & FD_CLOEXEC);

  File moved(std::move(a));
  // Reading `a` after the move is intended: it must know that it holds nothing, or its destructor
  // would close the descriptor that `moved` now owns.
  EXPECT_FALSE(a.is_open());
  EXPECT_EQ(moved.native(), first);

  File other;
  ASSERT_EQ(host::open_existing("A.TXT", Access::read, host::Share::compatibility, other),
            DosError::none);
  const std::intptr_t second = other.native();
  other = std::move(moved);  // drops what `other` held
  EXPECT_FALSE(descriptor_is_open(second));
  // The number is the same as at the start, so the assignment passed the descriptor on and did not
  // make a duplicate.
  EXPECT_EQ(other.native(), first);

  ASSERT_EQ(host::close_file(other), DosError::none);
  EXPECT_FALSE(other.is_open());
  EXPECT_FALSE(descriptor_is_open(first));
  // A second close is reported and does not reach the system, where the number might by then
  // belong to another file.
  EXPECT_EQ(host::close_file(other), DosError::invalid_handle);

  std::intptr_t kept = File::invalid;
  {
    File scoped;
    ASSERT_EQ(host::open_existing("A.TXT", Access::read, host::Share::compatibility, scoped),
              DosError::none);
    // release() gives the number away without closing it, so the descriptor outlives the block.
    // The File made from `kept` further down takes it over and closes it.
    kept = scoped.release();
  }
  EXPECT_TRUE(descriptor_is_open(kept));
  { File scoped(kept); }
  EXPECT_FALSE(descriptor_is_open(kept));
}

// ---- Locks ----------------------------------------------------------------------------------

class LockTest : public HostTest {
 protected:
  void SetUp() override {
    // The base class goes first: it makes the temporary folder and enters it, and the register
    // below is made by a relative name.
    HostTest::SetUp();
    make_file("MWORK/PLOVEN.DAT", "register");
  }
  // Each call gives an open of its own, so two Files from here compete for the lock as two
  // programs would. deny_none lets them be open side by side, which leaves the lock as the only
  // thing that keeps them apart.
  File open_register() {
    File file;
    // An ASSERT can stand only in a function that returns nothing, so a failure here is noted and
    // the closed File goes back to the caller.
    EXPECT_EQ(
        host::open_existing("MWORK\\PLOVEN.DAT", Access::read_write, host::Share::deny_none, file),
        DosError::none);
    return file;
  }
};

TEST_F(LockTest, AnotherOpenWaitsThenFailsAndGetsTheLockAfterTheClose) {
  File first = open_register();
  // A wait of 0ms asks once and answers at once.
  ASSERT_EQ(host::lock_file(first, 0ms), DosError::none);

  // Both opens are in this one process, so the lock has to belong to the open and not to the
  // process: classic POSIX record locks would let this second one through.
  File second = open_register();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(host::lock_file(second, 100ms), DosError::sharing_violation);
  const auto waited = std::chrono::steady_clock::now() - start;
  // The refusal may not come before the time is up. The upper bound is wide so that a busy machine
  // does not fail the test.
  EXPECT_GE(waited, 100ms);
  EXPECT_LT(waited, 5s);

  ASSERT_EQ(host::close_file(first), DosError::none);
  EXPECT_EQ(host::lock_file(second, 0ms), DosError::none);
}

// A thread that waits for the register's lock, and the test's look at it: the lock is let go only
// once the thread is known to stand in the host's wait.
struct LockWaiter {
  // 0 until the new thread has started and stored its kernel thread id, which is what the probe in
  // until_it_waits() needs. It is atomic because the test's thread reads it meanwhile.
  std::atomic<pid_t> thread{0};
  // Written by the waiting thread without any guard, so it may be read only after the join. It
  // starts at an error that no test here expects.
  DosError got = DosError::invalid_function;
  // The test has to join this before the LockWaiter goes out of scope; destroying a thread that is
  // still joinable ends the program.
  std::thread waiting;

  // The thread keeps references to `file` and to this object, so both must stay where they are
  // until the join.
  explicit LockWaiter(File& file) {
    waiting = std::thread([&] {
      thread = static_cast<pid_t>(::syscall(SYS_gettid));
      // The wait is long but has an end, so a lock that is never handed over shows as a failed
      // check and not as a test that hangs.
      got = host::lock_file(file, 30s);
    });
  }
  void until_it_waits() const {
    while (thread == 0 || !testing::stands_in_lock_wait(thread)) std::this_thread::yield();
  }
};

TEST_F(LockTest, AWaitingLockIsGrantedWhenTheHolderCloses) {
  File first = open_register();
  ASSERT_EQ(host::lock_file(first, 0ms), DosError::none);
  File second = open_register();
  LockWaiter waiter(second);
  waiter.until_it_waits();
  // The lock is let go only by this close; no unlock comes first. The waiter was known to be
  // waiting, so what it gets is a lock handed over and not one it found free.
  host::close_file(first);
  waiter.waiting.join();
  EXPECT_EQ(waiter.got, DosError::none);
}

// A holder that lets the lock go and asks for it again at once does not get it back ahead of a
// writer that waited for it.
TEST_F(LockTest, ALockLetGoGoesToTheWriterThatWaitedNotToOneThatAsksAgain) {
  File holder = open_register();
  ASSERT_EQ(host::lock_file(holder, 0ms), DosError::none);
  File other = open_register();
  LockWaiter waiter(other);
  // Without this the holder could unlock and ask again before the other thread has asked at all,
  // and would rightly get the lock back.
  waiter.until_it_waits();
  ASSERT_EQ(host::unlock_file(holder), DosError::none);
  // Asked right after the unlock and without any wait: the refusal shows that the lock has already
  // passed to the waiter.
  EXPECT_EQ(host::lock_file(holder, 0ms), DosError::sharing_violation);
  waiter.waiting.join();
  EXPECT_EQ(waiter.got, DosError::none);
}

TEST_F(LockTest, ASharedLockKeepsOnlyTheExclusiveOnesOffAndNeedsNoWriteAccess) {
  // These handles are open for reading only, so the shared locks below are given without the right
  // to write.
  const auto open_for_reading = [] {
    File file;
    EXPECT_EQ(host::open_existing("MWORK\\PLOVEN.DAT", Access::read, host::Share::deny_none, file),
              DosError::none);
    return file;
  };
  File reader = open_for_reading();
  ASSERT_EQ(host::lock_file(reader, 0ms, host::LockKind::shared), DosError::none);
  File other_reader = open_for_reading();
  EXPECT_EQ(host::lock_file(other_reader, 0ms, host::LockKind::shared), DosError::none);
  File writer = open_register();
  // Two shared holders are in the way here. Both have to let go before the exclusive lock is given
  // a few lines down.
  EXPECT_EQ(host::lock_file(writer, 20ms), DosError::sharing_violation);
  ASSERT_EQ(host::unlock_file(reader), DosError::none);
  ASSERT_EQ(host::unlock_file(other_reader), DosError::none);
  ASSERT_EQ(host::lock_file(writer, 0ms), DosError::none);
  // The other direction: while the writer has its exclusive lock, a shared one is refused as well.
  EXPECT_EQ(host::lock_file(reader, 20ms, host::LockKind::shared), DosError::sharing_violation);
}

TEST_F(LockTest, SurvivesTheCloseOfAnotherDescriptorOfTheFile) {
  File holder = open_register();
  ASSERT_EQ(host::lock_file(holder, 0ms), DosError::none);

  File reader;
  ASSERT_EQ(host::open_existing("mwork\\ploven.dat", Access::read, host::Share::deny_none, reader),
            DosError::none);
  ASSERT_EQ(host::close_file(reader), DosError::none);
  // A classic POSIX record lock is lost as soon as the process closes any descriptor of the file.
  // One close above goes through the host and this one past it, and the holder's lock must outlast
  // both.
  const int raw = ::open("MWORK/PLOVEN.DAT", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(raw, 0);
  ::close(raw);

  File other = open_register();
  EXPECT_EQ(host::lock_file(other, 20ms), DosError::sharing_violation);
}

// ---- Finding --------------------------------------------------------------------------------

TEST_F(HostTest, FindFilesKindsAndOrder) {
  for (const char* name : {"b.txt", "A.TXT", "c.dat", ".hidden.txt", "noext"}) {
    make_file(fs::path("find") / name, "x");
  }
  // A directory whose name fits *.TXT, so that only the kind asked for decides whether it is
  // listed.
  fs::create_directory("find/sub.txt");
  fs::create_symlink("b.txt", "find/link.txt");  // a link counts as what it points to

  // The names are compared in order, so byte order is part of the result: ".hidden.txt", then
  // "A.TXT", then "b.txt".
  struct Case {
    std::string_view pattern;
    FindKind kind;
    DosError want;
    Entries names;
  };
  // By the DOS rule "*.*" fits a name without an extension too, while "*" alone fits only such
  // names, hence just "noext". A folder that is there but has no match gives no_more_files; a
  // missing folder, or a file in its place, gives path_not_found.
  const Case cases[] = {
      {"find\\*.TXT", FindKind::normal, DosError::none, {"A.TXT", "b.txt", "link.txt"}},
      {"find\\*.TXT",
       FindKind::any_entry,
       DosError::none,
       {".hidden.txt", "A.TXT", "b.txt", "link.txt", "sub.txt"}},
      {"find\\*.*",
       FindKind::normal,
       DosError::none,
       {"A.TXT", "b.txt", "c.dat", "link.txt", "noext"}},
      {"find\\*.*",
       FindKind::any_entry,
       DosError::none,
       {".hidden.txt", "A.TXT", "b.txt", "c.dat", "link.txt", "noext", "sub.txt"}},
      {"find\\*", FindKind::normal, DosError::none, {"noext"}},
      {"FIND/?.txt", FindKind::normal, DosError::none, {"A.TXT", "b.txt"}},
      {"find\\B.TXT", FindKind::normal, DosError::none, {"b.txt"}},
      {"find\\SUB.TXT", FindKind::normal, DosError::no_more_files, {}},
      {"find\\SUB.TXT", FindKind::any_entry, DosError::none, {"sub.txt"}},
      {"find\\.hidden.txt", FindKind::normal, DosError::no_more_files, {}},
      {"find\\*.zip", FindKind::normal, DosError::no_more_files, {}},
      {"find\\sub.txt\\*.*", FindKind::any_entry, DosError::no_more_files, {}},
      {"@/FIND\\c.*", FindKind::normal, DosError::none, {"c.dat"}},
      {"find\\..\\FIND\\c.*", FindKind::normal, DosError::none, {"c.dat"}},
      {"nowhere\\*.*", FindKind::normal, DosError::path_not_found, {}},
      {"find\\b.txt\\*.*", FindKind::normal, DosError::path_not_found, {}},
      {"C:\\find\\*.*", FindKind::normal, DosError::path_not_found, {}},
  };
  for (const Case& c : cases) {
    const std::string pattern = expand(c.pattern);
    // The failing rows expect an empty list, so find_files must clear what the caller passed in,
    // on errors too.
    Entries names = {"stale"};
    EXPECT_EQ(host::find_files(pattern, c.kind, names), c.want) << pattern;
    EXPECT_EQ(names, c.names) << pattern;
  }
}

// ---- Rename, replace, delete ----------------------------------------------------------------

struct EntryCase {
  std::string_view from, to;
  DosError want;
  Entries after;
};

TEST_F(HostTest, RenameNeverReplaces) {
  const Entries unchanged = {"old.txt=old", "sub/", "taken.txt=taken"};
  // The target's folder is found without regard to case, while its last part is spelled as given:
  // SUB\Moved.txt becomes sub/Moved.txt. The target is looked up the same way, so OLD.TXT finds
  // old.txt itself and counts as taken; a change of case alone is refused.
  const EntryCase cases[] = {
      {"old.txt", "new.txt", DosError::none, {"new.txt=old", "sub/", "taken.txt=taken"}},
      {"OLD.TXT", "New.Txt", DosError::none, {"New.Txt=old", "sub/", "taken.txt=taken"}},
      {"old.txt",
       "SUB\\Moved.txt",
       DosError::none,
       {"sub/", "sub/Moved.txt=old", "taken.txt=taken"}},
      {"sub", "NewSub", DosError::none, {"NewSub/", "old.txt=old", "taken.txt=taken"}},
      {"old.txt", "taken.txt", DosError::access_denied, unchanged},
      {"old.txt", "TAKEN.TXT", DosError::access_denied, unchanged},
      {"old.txt", "OLD.TXT", DosError::access_denied, unchanged},
      {"old.txt", "sub", DosError::access_denied, unchanged},
      {"missing.txt", "new.txt", DosError::file_not_found, unchanged},
      {"nodir\\old.txt", "new.txt", DosError::path_not_found, unchanged},
      {"old.txt", "nodir\\new.txt", DosError::path_not_found, unchanged},
      {"old.txt", "C:\\new.txt", DosError::path_not_found, unchanged},
      {"C:\\old.txt", "new.txt", DosError::path_not_found, unchanged},
  };
  for (const EntryCase& c : cases) {
    // A successful rename changes the folder, so each case starts again from the same three
    // entries.
    in_fresh_folder({"old.txt=old", "taken.txt=taken", "sub/"}, [&] {
      EXPECT_EQ(host::rename_entry(c.from, c.to), c.want) << c.from << " -> " << c.to;
      EXPECT_EQ(tree(), c.after) << c.from << " -> " << c.to;
    });
  }
}

// A writable directory on another file system than the current directory, or none.
std::optional<std::string> other_file_system() {
  // st_dev tells file systems apart: a rename can work only between paths with the same value. The
  // current directory is the one to compare with, because the test's source file lies there.
  struct stat here {};
  if (stat(".", &here) != 0) return std::nullopt;
  for (const char* candidate : {"/dev/shm", "/run", "/tmp", "/var/tmp", "/run/user"}) {
    struct stat there {};
    if (stat(candidate, &there) == 0 && S_ISDIR(there.st_mode) && there.st_dev != here.st_dev &&
        access(candidate, W_OK) == 0) {
      return candidate;
    }
  }
  return std::nullopt;
}

TEST_F(HostTest, RenameAcrossFileSystemsIsNotSameDevice) {
  const std::optional<std::string> other = other_file_system();
  if (!other) PLOVEN_CANNOT_CHECK("no writable directory on a second file system");
  make_file("old.txt", "old");
  // The path is absolute, as it lies outside the test's folder, and the process id keeps runs at
  // the same time from using one name.
  const std::string target = *other + "/host_test_" + std::to_string(getpid());
  EXPECT_EQ(host::rename_entry("old.txt", target), DosError::not_same_device);
  // symlink_status does not follow links, so anything left under the name is noticed, even a
  // dangling link.
  EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
  // Clears up in case the rename left something after all; removing a name that is not there is no
  // error.
  fs::remove(target);
  EXPECT_EQ(contents("old.txt"), "old");
}

TEST_F(HostTest, ReplaceKeepsTheHostSpellingOfTheTarget) {
  const Entries unchanged = {"door.bak=new", "door.sys=old"};
  // A target that is there keeps its own spelling, so DOOR.SYS replaces door.sys under the
  // lower-case name. A target that is not there takes the spelling given, FRESH.SYS.
  const EntryCase cases[] = {
      {"DOOR.BAK", "DOOR.SYS", DosError::none, {"door.sys=new"}},
      {"door.bak", "FRESH.SYS", DosError::none, {"FRESH.SYS=new", "door.sys=old"}},
      {"MISSING.BAK", "DOOR.SYS", DosError::file_not_found, unchanged},
      {"DOOR.BAK", "NODIR\\DOOR.SYS", DosError::path_not_found, unchanged},
      {"NODIR\\DOOR.BAK", "DOOR.SYS", DosError::path_not_found, unchanged},
  };
  for (const EntryCase& c : cases) {
    in_fresh_folder({"door.bak=new", "door.sys=old"}, [&] {
      File from;
      // The handle is open on door.bak in each case, whatever c.from says, so the failures for
      // MISSING.BAK and NODIR come from the names and not from the handle.
      host::open_existing("door.bak", Access::read, host::Share::compatibility, from);
      EXPECT_EQ(host::replace_entry(from, c.from, c.to), c.want) << c.from << " -> " << c.to;
      EXPECT_EQ(tree(), c.after) << c.from << " -> " << c.to;
    });
  }
}

// The file that takes the place of another gets its rights through its own handle, and only the
// file the handle is open on is put in place: a name that has come to stand for something else
// (a link put there meanwhile) is not followed.
TEST_F(HostTest, ReplaceMovesOnlyTheOpenFileAndGivesItTheTargetsRights) {
  make_file("door.sys", "old");
  // A scratch file is made with mode 0600, so 0640 at the end can only have come from the file
  // that was replaced.
  ASSERT_EQ(chmod("door.sys", 0640), 0);
  make_file("register.dat", "register");
  File scratch;
  ASSERT_EQ(host::create_new_file("SCRATCH.TMP", scratch), DosError::none);
  std::size_t written = 0;
  ASSERT_EQ(write_all(scratch, "new", written), DosError::none);
  File other;
  ASSERT_EQ(host::open_existing("register.dat", Access::read, host::Share::compatibility, other),
            DosError::none);
  // The handle is open on register.dat while the name leads to SCRATCH.TMP. The two are not the
  // same file, so nothing may be moved.
  EXPECT_EQ(host::replace_entry(other, "SCRATCH.TMP", "DOOR.SYS"), DosError::file_not_found);
  EXPECT_EQ(contents("door.sys"), "old");

  ASSERT_EQ(host::replace_entry(scratch, "SCRATCH.TMP", "DOOR.SYS"), DosError::none);
  EXPECT_EQ(tree(), (Entries{"door.sys=new", "register.dat=register"}));
  struct stat status {};
  // lstat looks at the entry itself, so a link put in place of door.sys would be seen as a link
  // here.
  ASSERT_EQ(lstat("door.sys", &status), 0);
  EXPECT_TRUE(S_ISREG(status.st_mode));
  EXPECT_EQ(status.st_mode & 0777, 0640u);
  // The refused attempt above held a handle on this file, and must not have passed the target's
  // mode on to it before it failed.
  ASSERT_EQ(stat("register.dat", &status), 0);
  EXPECT_NE(status.st_mode & 0777, 0640u) << "the rights went to another file";
}

// The tests run as root, so the read-only rule is the library's own, not the kernel's EACCES.
TEST_F(HostTest, DeleteRefusesReadOnlyFilesAndDirectories) {
  const Entries all = {"nwork/", "nwork/doors.tmp=t", "plain.txt=p", "readonly.txt=r",
                       "sub/",   "writeonly.txt=w"};
  // Gives the full list less one entry. The entry has to be in `all` exactly as written, since
  // erase() must not be given the end of the list.
  const auto without = [&](std::string_view entry) {
    Entries rest = all;
    rest.erase(std::find(rest.begin(), rest.end(), entry));
    return rest;
  };
  struct Case {
    std::string_view name;
    DosError want;
    Entries after;
  };
  const Case cases[] = {
      {"PLAIN.TXT", DosError::none, without("plain.txt=p")},
      {"writeonly.txt", DosError::none, without("writeonly.txt=w")},  // any write bit will do
      {"NWORK\\DOORS.TMP", DosError::none, without("nwork/doors.tmp=t")},
      {"readonly.txt", DosError::access_denied, all},
      {"sub", DosError::access_denied, all},
      {"missing.txt", DosError::file_not_found, all},
      {"nodir\\plain.txt", DosError::path_not_found, all},
      {"C:\\plain.txt", DosError::path_not_found, all},
  };
  for (const Case& c : cases) {
    in_fresh_folder(
        {"plain.txt=p", "readonly.txt=r", "writeonly.txt=w", "sub/", "nwork/doors.tmp=t"}, [&] {
          // The folder is new for each case, so the modes are set again each time: 0444 here and
          // 0200 for the next file.
          fs::permissions("readonly.txt",
                          fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
          fs::permissions("writeonly.txt", fs::perms::owner_write);
          EXPECT_EQ(host::delete_entry(c.name), c.want) << c.name;
          // tree() can read the "w" of writeonly.txt only because root is not held to the missing
          // read bit.
          EXPECT_EQ(tree(), c.after) << c.name;
        });
  }
}

// ---- Time, environment, console, exit -------------------------------------------------------

TEST(LocalTime, AgreesWithTheCalendarClock) {
  // The clock may pass into the next second between two calls, so an attempt counts only if the
  // second was the same before and after; five tries make a false failure very unlikely.
  for (int attempt = 0; attempt < 5; ++attempt) {
    const std::time_t before = std::time(nullptr);
    const host::LocalTime now = host::local_time();
    if (std::time(nullptr) != before) continue;  // a second boundary passed in between
    std::tm want{};
    ASSERT_NE(localtime_r(&before, &want), nullptr);
    // The C calendar counts years from 1900 and months from 0, while LocalTime holds them as they
    // are written.
    EXPECT_EQ(now.year, want.tm_year + 1900);
    EXPECT_EQ(now.month, want.tm_mon + 1);
    EXPECT_EQ(now.day, want.tm_mday);
    EXPECT_EQ(now.hour, want.tm_hour);
    EXPECT_EQ(now.minute, want.tm_min);
    EXPECT_EQ(now.second, want.tm_sec);
    // time() knows whole seconds only, so there is nothing to compare the hundredths with but
    // their range.
    EXPECT_GE(now.hundredths, 0);
    EXPECT_LE(now.hundredths, 99);
    return;
  }
  FAIL() << "the clock never held still for one call";
}

// A moment of the UTC clock as the calendar reads it in the zone that TZ names.
TEST(LocalTime, AtAMomentReadsItInTheTimeZone) {
  struct Case {
    const char* zone;
    std::int64_t seconds;
    host::LocalTime want;
  };
  // EST5 is five hours behind UTC with no summer time: 14:03:59 becomes 9:03:59, and moment 0
  // falls on the evening before, 31 December 1969 at 19:00. The hundredths are 0 because the
  // moment is given in whole seconds.
  const Case cases[] = {
      {"UTC0", 832341839, {1996, 5, 17, 14, 3, 59, 0}},
      {"EST5", 832341839, {1996, 5, 17, 9, 3, 59, 0}},
      {"UTC0", 0, {1970, 1, 1, 0, 0, 0, 0}},
      {"EST5", 0, {1969, 12, 31, 19, 0, 0, 0}},
      {"UTC0", 946684799, {1999, 12, 31, 23, 59, 59, 0}},
      {"UTC0", 4102444800, {2100, 1, 1, 0, 0, 0, 0}},  // past the 32-bit clock's end
  };
  const char* zone = std::getenv("TZ");
  // Copied at once, as setenv below may make the pointer from getenv invalid. An unset TZ is kept
  // apart from an empty one, since the two are put back in different ways.
  const std::optional<std::string> saved = zone ? std::optional<std::string>(zone) : std::nullopt;
  for (const Case& c : cases) {
    ASSERT_EQ(setenv("TZ", c.zone, 1), 0);
    // localtime_r need not look at TZ again by itself, so a change of the variable takes effect
    // for certain only after tzset().
    tzset();
    const host::LocalTime got = host::local_time_at(c.seconds);
    // Turns the struct into a list of numbers that the test library can both compare and print.
    const auto fields = [](const host::LocalTime& t) {
      return std::vector<int>{t.year, t.month, t.day, t.hour, t.minute, t.second, t.hundredths};
    };
    EXPECT_EQ(fields(got), fields(c.want)) << c.zone << " " << c.seconds;
  }
  if (saved) {
    setenv("TZ", saved->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  // The C library keeps the zone it read last, so it has to be told once more, or later tests
  // would run in the last zone of the table.
  tzset();
}

TEST(Environment, HoldsEveryEntryWhole) {
  // The value holds an "=" and a blank, so an entry cut at either would not match. The count of 1
  // also rules out an entry that is given twice.
  ASSERT_EQ(setenv("PLOVEN_HOST_TEST", "a=b c", 1), 0);
  ASSERT_EQ(setenv("PLOVEN_HOST_EMPTY", "", 1), 0);
  const Entries entries = host::environment();
  EXPECT_EQ(std::count(entries.begin(), entries.end(), "PLOVEN_HOST_TEST=a=b c"), 1);
  // A variable set to nothing still has its entry, with the "=" at the end.
  EXPECT_EQ(std::count(entries.begin(), entries.end(), "PLOVEN_HOST_EMPTY="), 1);
  unsetenv("PLOVEN_HOST_TEST");
  unsetenv("PLOVEN_HOST_EMPTY");
}

TEST(CommandTailText, JoinsTheArgumentsWithSingleBlanks) {
  struct Case {
    std::vector<std::string> argv;  // the program name first
    std::string want;
  };
  // One blank goes between each two arguments, even empty ones: "", "s" and "" give " s ". Blanks
  // inside an argument stay as they are, so "a  b" keeps both of its own.
  const std::vector<Case> kCases = {
      {{"plovchk"}, ""},
      {{"plovchk", "S"}, "S"},
      {{"plovchk", " s"}, " s"},
      {{"plovchk", "S", "1"}, "S 1"},
      {{"plovchk", "", "s", ""}, " s "},
      {{"plovchk", "a  b", "c "}, "a  b c "},
  };
  for (const Case& c : kCases) {
    // argv holds pointers to writable characters, so the words are copied. The copy must not
    // change once the pointers have been taken.
    std::vector<std::string> words = c.argv;
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    // A null pointer ends the list as it does for main(), and the count passed below leaves it
    // out.
    argv.push_back(nullptr);
    EXPECT_EQ(host::command_tail_text(static_cast<int>(words.size()), argv.data()), c.want)
        << ::testing::PrintToString(c.argv);
  }
}

TEST_F(HostTest, ConsoleIsStandardErrorNotStandardOutput) {
  // Text still in the buffers would otherwise be written after the switch and land in out.txt or
  // err.txt, where it would spoil the comparison.
  std::fflush(stdout);
  std::fflush(stderr);
  const int saved_out = dup(1), saved_err = dup(2);
  const int out = ::open("out.txt", O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0666);
  const int err = ::open("err.txt", O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0666);
  ASSERT_TRUE(saved_out >= 0 && saved_err >= 0 && out >= 0 && err >= 0);
  dup2(out, 1);
  dup2(err, 2);
  // No check stands between the switch and the way back, because its report would go into the
  // files. The text has a NUL in the middle, so all 12 bytes must be written by length and not up
  // to the NUL.
  host::write_console("Error 53\0 at"s);
  dup2(saved_out, 1);
  dup2(saved_err, 2);
  // Descriptors 1 and 2 are the original streams again by now, so the saved copies and the two
  // files can go.
  for (const int fd : {saved_out, saved_err, out, err}) ::close(fd);
  EXPECT_EQ(contents("err.txt"), "Error 53\0 at"s);
  EXPECT_EQ(contents("out.txt"), "");
}

TEST(ExitProcess, EndsWithTheCode) {
  // The call runs in a child process, so the test program itself goes on. The empty pattern
  // accepts whatever the child writes to standard error.
  EXPECT_EXIT(host::exit_process(44), ::testing::ExitedWithCode(44), "");
}

}  // namespace
}  // namespace ploven
