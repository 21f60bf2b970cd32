// WWIV's user list (data/user.lst) for the tests, laid out as each release writes it: one 1024-byte
// struct userrec (sdk/vardec.h in wwivbbs/wwiv) a user, user N at N * 1024, record 0 no user.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace ploven::testing {

// The releases whose records differ: 5.0 (the 2014 source) keeps 49 reserved bytes after the
// called-back flag and 32 after the floats; 5.6 and later (through 5.7) put the menu set, hot keys
// and line-editor options in the first and the last IP address in the second, and call the age
// byte unused.
enum class WwivRelease { v5_0, v5_6_and_later };

struct WwivUser {
  std::string name = "JANE";  // handle
  std::string real_name = "JANE CALLER";
  std::string voice_phone = "555-987-0000";
  std::string data_phone = "555-123-4567";  // written with its NUL when shorter than 13 bytes
  std::uint8_t inact = 0;                   // 0x01 deleted
  std::uint8_t sl = 10;
};

inline void put_field(std::string& record, std::size_t offset, std::size_t size,
                      std::string_view value) {
  record.replace(offset, std::min(size, value.size()), value.substr(0, size));
}

// One user's record. The offsets are userrec's: name[31] at 0, realname[21] at 31, callsign[7]
// at 52, phone[13] at 59, dataphone[13] at 72, street[31] at 85, city[31] at 116, state[3] at
// 147, age (unused_age) at 576, inact at 577, sl at 584, dsl at 585, and then the parts that
// differ by release.
inline std::string wwiv_user_record(const WwivUser& user, WwivRelease release) {
  std::string record(1024, '\0');
  put_field(record, 0, 31, user.name);
  put_field(record, 31, 21, user.real_name);
  put_field(record, 52, 7, "KD0XYZ");
  put_field(record, 59, 13, user.voice_phone);
  put_field(record, 72, 13, user.data_phone);
  put_field(record, 85, 31, "12 ELM STREET");
  put_field(record, 116, 31, "SPRINGFIELD");
  put_field(record, 147, 3, "IL");
  record[577] = static_cast<char>(user.inact);
  record[584] = static_cast<char>(user.sl);
  record[585] = static_cast<char>(user.sl);
  if (release == WwivRelease::v5_0) {
    record[576] = 42;  // age
  } else {
    put_field(record, 671, 9, "wwiv");                    // menu_set
    record[680] = 1;                                      // hot_keys
    put_field(record, 908, 16, std::string(16, '\x7f'));  // last_address
  }
  return record;
}

// A user list of the users given by number; the numbers between hold empty (deleted) records.
inline std::string wwiv_user_list(const std::map<int, WwivUser>& users, WwivRelease release) {
  const int last = users.empty() ? 0 : users.rbegin()->first;
  std::string list;
  for (int number = 0; number <= last; ++number) {
    const auto found = users.find(number);
    list += found != users.end() ? wwiv_user_record(found->second, release)
                                 : wwiv_user_record({.data_phone = "", .inact = 1}, release);
  }
  return list;
}

}  // namespace ploven::testing
