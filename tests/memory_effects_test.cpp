// The fuzz targets' memory files answer as the host does: one tree on disk and in memory, and
// each name resolved, opened to read and searched for on both.
#include "fuzz/memory_effects.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/channels/channel.h"
#include "support/host/host.h"
#include "test_support.h"

namespace ploven {
namespace {

using testing::TempDir;

// Holds the same tree twice, in a temporary directory on disk and in `memory_`, under the same
// absolute paths, so that one DOS name can be put to both and the answers compared. A file added
// to only one side makes the tests differ for no fault of the code under test.
class MemoryEffectsTest : public ::testing::Test {
 protected:
  MemoryEffectsTest() {
    // DOOR.SYS and Door.Sys differ in case alone, so a name spelled a third way, such as dOOR.sYS,
    // matches both without regard to case and neither exactly. This needs a file system that tells
    // case apart.
    for (const char* file : {"PLOVEN.CFG", "NODE1/DOOR.SYS", "NODE1/Door.Sys",
                             "NODE1/NWORK/DOORS.TMP", "data/MWORK/PLOVEN.DAT", ".hidden"}) {
      // Each file holds its own relative name as its bytes.
      testing::write_file(dir_.path() / file, file);
      memory_.add_file(dir_ / file, file);
    }
    // LOGS holds no file, so no path given to add_file mentions it: it has to be added by itself
    // on both sides.
    std::filesystem::create_directories(dir_.path() / "LOGS");
    memory_.add_directory(dir_ / "LOGS");
  }

  // Joins as strings, not with the path operator /, which would drop the directory before a tail
  // that starts with a slash. Doubled slashes, backslashes and a NUL in the tail stay as they are.
  std::string name(const std::string& tail) const { return dir_.path().string() + tail; }

  TempDir dir_;
  fuzzing::MemoryEffects memory_;
};

// The path without its "." and ".." steps, which the memory files take as they go.
std::string normal(const std::string& path) {
  // lexically_normal leaves a slash at the end when the last step was a dot: "/t/LOGS/." becomes
  // "/t/LOGS/", and the next line makes it "/t/LOGS". The size check keeps the root "/" whole.
  std::string normal = std::filesystem::path(path).lexically_normal().string();
  if (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

TEST_F(MemoryEffectsTest, ResolvesAndOpensEveryNameAsTheHostDoes) {
  // The length 20 counts the 15 characters of the path, the NUL and "junk"; without it the string
  // would end at the NUL. The names of 255 and 256 letters stand on either side of Linux's limit
  // for one file name.
  const std::vector<std::string> tails = {"/node1\\door.sys",
                                          "/NODE1/Door.Sys",
                                          "/NODE1/dOOR.sYS",
                                          "/NODE1\\NEW.TXT",
                                          "/nodex\\a",
                                          "/PLOVEN.CFG\\x",
                                          "/PLOVEN.CFG\\x\\y",
                                          "/NODE1\\",
                                          "/NODE1\\.\\DOOR.SYS",
                                          "/NODE1\\..\\PLOVEN.CFG",
                                          "/logs",
                                          "/LOGS/.",
                                          "/DATA\\mwork\\ploven.dat",
                                          std::string("/NODE1/DOOR.SYS\0junk", 20),
                                          "//NODE1//DOOR.SYS",
                                          "/.HIDDEN",
                                          "/PLOVEN.CFG\\..",
                                          "/NODE1\\" + std::string(256, 'A'),
                                          "/NODE1\\" + std::string(256, 'A') + "\\DOOR.SYS",
                                          "/NODE1\\" + std::string(255, 'A')};
  for (const std::string& tail : tails) {
    const std::string dos_name = name(tail);
    std::string host_path, memory_path;
    bool host_exists = false, memory_exists = false;
    // The host's answer is the expected value, so no error code is written down here.
    const DosError host_error = host::resolve_name(dos_name, host_path, host_exists);
    EXPECT_EQ(memory_.resolve(dos_name, memory_path, memory_exists), host_error) << tail;
    // After an error only the codes are compared, not the path or the flag.
    if (host_error == DosError::none) {
      EXPECT_EQ(normal(memory_path), normal(host_path)) << tail;
      EXPECT_EQ(memory_exists, host_exists) << tail;
    }
    Channel on_host, in_memory;
    const DosError host_open =
        real_effects().open_for_read(dos_name, host::Share::compatibility, on_host);
    EXPECT_EQ(memory_.open_for_read(dos_name, host::Share::compatibility, in_memory), host_open)
        << tail;
    if (host_open == DosError::none) memory_.close(in_memory);
  }
  // These names carry a drive letter and not the temporary directory, so only the error codes are
  // compared; both calls may write to the same `exists`.
  for (const char* drive_name : {"C:\\PLOVEN.CFG", "c:PLOVEN.CFG"}) {
    std::string host_path, memory_path;
    bool exists = false;
    EXPECT_EQ(memory_.resolve(drive_name, memory_path, exists),
              host::resolve_name(drive_name, host_path, exists));
  }
}

TEST_F(MemoryEffectsTest, FindsTheNamesTheHostFinds) {
  const std::string long_name(256, 'A');
  const std::vector<std::string> tails = {"/NODE1/*.*",
                                          "/node1\\door.*",
                                          "/*",
                                          "/*.*",
                                          "/nodex/*.*",
                                          "/PLOVEN.CFG/*.*",
                                          "/NODE1/",
                                          "/LOGS/*.*",
                                          "/NODE1\\\\*.SYS",
                                          "/" + long_name + "/*.*",
                                          "/NODE1/" + long_name};
  for (const std::string& tail : tails) {
    std::vector<std::string> on_host, in_memory;
    const DosError host_error = host::find_files(name(tail), host::FindKind::normal, on_host);
    EXPECT_EQ(memory_.find_files(name(tail), host::FindKind::normal, in_memory), host_error)
        << tail;
    // Compares the lists in order and spelling, and after an error too: both searches must then
    // leave the same names behind.
    EXPECT_EQ(in_memory, on_host) << tail;
  }
}

}  // namespace
}  // namespace ploven
