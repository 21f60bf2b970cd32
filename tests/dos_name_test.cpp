// The DOS view of file names: components, letter case, wildcards, separators and the NUL end.
#include "support/values/dos_name.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace ploven {
namespace {

using namespace std::literals;
using Entries = std::vector<std::string>;

// Pins down the DOS rules for file names with tables of inputs and wanted results; nothing here
// touches a disk. One test splits names into drive, root and components, others compare names
// without regard to case and match them against wildcards, and the last cuts a name at its NUL
// byte. The cases share no state, and each failure message names its input.
struct SplitCase {
  std::string_view name;
  bool has_drive, absolute, trailing_separator;
  Entries components;
};

TEST(SplitDosName, SeparatorsDriveAndTrailingSeparator) {
  // A drive is a letter before a colon, so 1:x and NULL: stay whole as components, and C: alone
  // leaves none. Runs of separators count as one. A lone backslash is the root, not a trailing
  // separator, while FOO with one after it has the flag set.
  const SplitCase cases[] = {
      {"NWORK\\DOORS.TMP", false, false, false, {"NWORK", "DOORS.TMP"}},
      {"/srv/bbs\\MWORK/PLOVEN.DAT", false, true, false, {"srv", "bbs", "MWORK", "PLOVEN.DAT"}},
      {"C:\\X", true, true, false, {"X"}},
      {"c:door.sys", true, false, false, {"door.sys"}},
      {"C:", true, false, false, {}},
      {"1:x", false, false, false, {"1:x"}},
      {"NULL:", false, false, false, {"NULL:"}},
      {"a\\\\b//c", false, false, false, {"a", "b", "c"}},
      {"FOO\\", false, false, true, {"FOO"}},
      {"\\tmp/x/", false, true, true, {"tmp", "x"}},
      {"\\", false, true, false, {}},
      {"", false, false, false, {}},
      {"a long name.with.dots", false, false, false, {"a long name.with.dots"}},
  };
  for (const SplitCase& c : cases) {
    const DosName got = split_dos_name(c.name);
    EXPECT_EQ(got.has_drive, c.has_drive) << c.name;
    EXPECT_EQ(got.absolute, c.absolute) << c.name;
    EXPECT_EQ(got.trailing_separator, c.trailing_separator) << c.name;
    EXPECT_EQ(got.components, c.components) << c.name;
  }
}

TEST(SameNameIgnoringCase, FoldsAsciiLettersOnly) {
  struct Case {
    std::string_view a, b;
    bool want;
  };
  // The pairs that must differ are 0x20 apart, as a letter's two cases are, so a fold that just
  // sets or clears that bit would fail here.
  const Case cases[] = {
      {"doors.tmp", "DOORS.TMP", true},
      {"Ploven.Dat", "pLOVEN.dAT", true},
      {"a", "ab", false},
      {"[", "{", false},  // 0x20 apart, but not letters
      {"@", "`", false},
      {"\xe4", "\xc4", false},  // code-page letters compare exactly
      {"\xe4", "\xe4", true},
      {"", "", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(same_name_ignoring_case(c.a, c.b), c.want) << c.a << " / " << c.b;
  }
}

TEST(MatchesWildcard, NameAndExtensionApart) {
  struct Case {
    std::string_view pattern, name;
    bool want;
  };
  // Name and extension must each match to their end, so *.SYS refuses door.sysx. A pattern without
  // a dot wants an empty extension: * takes README but not DOOR.SYS, though *.* takes both. In
  // D?OR against DOR the question mark uses up the O, and the pattern's O then meets R.
  const Case cases[] = {
      {"*.*", "DOOR.SYS", true},
      {"*.*", "README", true},
      {"*.*", "a.b.c", true},
      {"*", "README", true},
      {"*", "DOOR.SYS", false},
      {"*.", "README", true},
      {"*.", "A.B", false},
      {"*.SYS", "door.sys", true},
      {"*.SYS", "door.bak", false},
      {"*.SYS", "door.sysx", false},
      {"DOOR*.*", "DOORS.TMP", true},
      {"DOOR*", "DOORS.TMP", false},
      {"*X.TXT", "ABC.TXT", true},      // "*" takes the rest of the part; what follows is ignored
      {"DOOR?.SYS", "DOOR.SYS", true},  // "?" at the end of the part matches nothing
      {"DOOR?.SYS", "DOOR1.SYS", true},
      {"DOOR?.SYS", "DOOR12.SYS", false},
      {"D?OR.SYS", "DOR.SYS", false},  // inside the part "?" needs a byte
      {"DOOR.SY?", "door.sy", true},
      {"DOOR.S?S", "door.sys", true},
      {"???", "AB", true},
      {"???", "ABCD", false},
      {"PLOVEN.DAT", "ploven.dat", true},
      {"PLOVEN.DAT", "ploven.da", false},
      {"PLOVEN.DAT", "ploven.data", false},
      {"CALLERLOG*.TXT", "callerlog2024.txt", true},
      {"a.b.*", "a.b.c", true},
      {"a.b.*", "a.c", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(matches_wildcard(c.pattern, c.name), c.want) << c.pattern << " / " << c.name;
  }
}

TEST(HasWildcard, StarOrQuestionMark) {
  EXPECT_TRUE(has_wildcard("*.DAT"));
  EXPECT_TRUE(has_wildcard("DOOR?.SYS"));
  EXPECT_FALSE(has_wildcard("NWORK\\DOORS.TMP"));
}

TEST(UpToNul, CutsAtTheFirstNulByte) {
  EXPECT_EQ(up_to_nul("NODE1\\DOOR.SYS"), "NODE1\\DOOR.SYS");
  // The sv suffix keeps the bytes after the NUL. A plain literal would be measured only up to the
  // NUL, and the check would pass even if up_to_nul cut nothing.
  EXPECT_EQ(up_to_nul("NODE1\\DOOR.SYS\0PLOV1A7.TMP"sv), "NODE1\\DOOR.SYS");
  EXPECT_EQ(up_to_nul("\0X"sv), "");
  EXPECT_TRUE(is_dos_separator('\\') && is_dos_separator('/'));
  EXPECT_FALSE(is_dos_separator(':'));
}

}  // namespace
}  // namespace ploven
