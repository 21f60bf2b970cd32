// A WWIV user's data phone from the record as each release writes it, and the drop-file line
// that it goes on, replaced with every other byte kept.
#include "sysop/wwiv_user_record.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "sysop/line_replacement.h"
#include "wwiv_user_list.h"

namespace ploven::sysop {
namespace {

using testing::WwivRelease;
using testing::WwivUser;

// One record and what reading it must give. phone is compared whole; why_none is only searched for
// within the reason, and only when phone is empty.
struct PhoneCase {
  std::string name;
  WwivUser user;
  std::string phone;     // empty: none
  std::string why_none;  // a part of the reason
};

TEST(WwivUserRecord, TheDataPhoneOfEachReleasesRecord) {
  // dataphone holds 13 bytes, so 12 characters still leave room for the NUL at offset 84, while
  // "555-123-45678" fills all 13 and must be refused, not read on into the street at 85. For
  // inact, bit 0x01 alone decides: 0x03 is deleted, 0x02 still yields the phone.
  const PhoneCase cases[] = {
      {"dashed", {}, "555-123-4567", ""},
      {"thirteen_bytes_leave_no_nul", {.data_phone = "555-123-45678"}, "", "no end"},
      {"twelve_bytes", {.data_phone = "+15551234567"}, "+15551234567", ""},
      {"digits_only", {.data_phone = "5551234567"}, "5551234567", ""},
      {"empty", {.data_phone = ""}, "", "no data phone"},
      {"deleted_user", {.inact = 0x01}, "", "deleted"},
      {"deleted_and_inactive", {.inact = 0x03}, "", "deleted"},
      {"inactive_only", {.inact = 0x02}, "555-123-4567", ""},
      {"line_feed", {.data_phone = "555\n123"}, "", "not printable"},
      {"carriage_return", {.data_phone = "555\r123"}, "", "not printable"},
      {"escape", {.data_phone = "5\x1b[2J"}, "", "\"5^[[2J\" holds a byte that is not printable"},
      {"delete", {.data_phone = "555\x7f"}, "", "not printable"},
      {"eight_bit", {.data_phone = "555\xe9"}, "", "not printable"},
      {"blank_is_printable", {.data_phone = "555 1234"}, "555 1234", ""},
  };
  // Both releases keep the phone and inact at the same offsets, so each case must come out the
  // same whichever layout surrounds them.
  for (const WwivRelease release : {WwivRelease::v5_0, WwivRelease::v5_6_and_later}) {
    for (const PhoneCase& c : cases) {
      SCOPED_TRACE(c.name + (release == WwivRelease::v5_0 ? " 5.0" : " 5.6"));
      const WwivDataPhone found = wwiv_data_phone(testing::wwiv_user_record(c.user, release));
      EXPECT_EQ(found.phone, c.phone);
      if (c.phone.empty()) {
        EXPECT_NE(found.why_none.find(c.why_none), std::string::npos) << found.why_none;
      } else {
        // A phone that is found comes with no reason, so a caller can tell the two outcomes apart
        // by either field.
        EXPECT_EQ(found.why_none, "");
      }
    }
  }
}

TEST(WwivUserRecord, ARecordCutShortHasNoPhone) {
  const std::string record = testing::wwiv_user_record({}, WwivRelease::v5_6_and_later);
  // One byte short is enough to refuse the record, even though the phone at offsets 72 to 84 is
  // still whole.
  EXPECT_EQ(wwiv_data_phone(record.substr(0, 1023)).why_none, "the record is 1023 bytes, not 1024");
  EXPECT_EQ(wwiv_data_phone("").phone, "");
}

TEST(WwivUserRecord, UserNStartsAtNRecords) {
  EXPECT_EQ(wwiv_user_offset(1), 1024u);
  EXPECT_EQ(wwiv_user_offset(7), 7168u);
  // The highest user number is 65535, whose offset of 67107840 is far beyond 16 bits.
  EXPECT_EQ(wwiv_user_offset(wwiv_last_user), 65535u * 1024u);
}

// want is the whole file after the replacement, or nullopt where the bytes have no line of that
// number.
struct LineCase {
  std::string name, bytes;
  int number;
  std::optional<std::string> want;
};

TEST(LineReplacement, OneLinesTextGoesEveryOtherByteStays) {
  const LineCase cases[] = {
      {"lf_lines", "A\nB\nC\n", 2, "A\nX\nC\n"},
      {"crlf_lines", "A\r\nB\r\nC\r\n", 2, "A\r\nX\r\nC\r\n"},
      {"last_line_without_end", "A\nB", 2, "A\nX"},
      {"first_line", "A\r\nB\r\n", 1, "X\r\nB\r\n"},
      {"lone_lf_is_data_in_crlf_lines", "A\r\nB\nB\r\nC\r\n", 2, "A\r\nX\r\nC\r\n"},
      {"empty_line", "A\n\nC\n", 2, "A\nX\nC\n"},
      {"bytes_after_ctrl_z_kept",
       "A\r\nB\r\n\x1a"
       "C\r\n",
       2,
       "A\r\nX\r\n\x1a"
       "C\r\n"},
      {"past_the_end", "A\nB\n", 3, std::nullopt},
      {"behind_ctrl_z",
       "A\r\n\x1a"
       "B\r\n",
       2, std::nullopt},
      {"line_zero", "A\n", 0, std::nullopt},
      {"empty_file", "", 1, std::nullopt},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(with_line_replaced(c.bytes, c.number, "X"), c.want);
  }
}

}  // namespace
}  // namespace ploven::sysop
