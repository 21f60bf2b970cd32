// A WWIV user's data phone, read from the user's record in WWIV's user list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ploven::sysop {

// WWIV keeps its users in user.lst in its data directory, one record each, user N at N times the
// record length (record 0 is no user). The record is WWIV's struct userrec (sdk/vardec.h in
// wwivbbs/wwiv), whose bytes up to the data phone and whose length have stayed the same from the
// 5.0 source (2014) through 5.5.1, 5.6 and 5.7: 1024 bytes, which sdk/usermanager.cpp checks
// against config.dat's userreclen from 5.2 on. Of it the data phone is read (dataphone[13] at
// offset 72: up to 12 bytes and a NUL) and the flags byte (inact at offset 577, 0x01 a deleted
// user).
inline constexpr std::size_t wwiv_user_record_length = 1024;
inline constexpr std::size_t wwiv_data_phone_offset = 72;
inline constexpr std::size_t wwiv_data_phone_size = 13;
inline constexpr std::size_t wwiv_inactive_offset = 577;
inline constexpr std::uint8_t wwiv_deleted_user = 0x01;

// The highest user number WWIV gives (user numbers are 16-bit in its records and drop files).
inline constexpr int wwiv_last_user = 65535;

// Where user `user` starts in user.lst.
constexpr std::uint64_t wwiv_user_offset(int user) {
  return static_cast<std::uint64_t>(user) * wwiv_user_record_length;
}

struct WwivDataPhone {
  std::string phone;     // as the user gave it, dashes and all; empty when there is none
  std::string why_none;  // in plain words, when there is none
};

// The data phone of one record's bytes. There is none when the record is shorter than a record,
// is a deleted user's, holds an empty field, one without its NUL (not a record WWIV wrote), or
// one with a byte that is no printable ASCII character: a line end in it would move the drop
// file's later lines, and a control code could act on a terminal.
WwivDataPhone wwiv_data_phone(std::string_view record);

}  // namespace ploven::sysop
