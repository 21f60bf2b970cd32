// The data phone of a WWIV user record, by the record's fixed layout.
#include "sysop/wwiv_user_record.h"

#include "sysop/visible.h"

namespace ploven::sysop {

// Checks one record step by step and gives either the phone or the reason there is none, with the
// other string left empty. The length test comes first because the later reads at fixed offsets
// rely on it; a longer record passes, and its extra bytes are ignored.
WwivDataPhone wwiv_data_phone(std::string_view record) {
  if (record.size() < wwiv_user_record_length) {
    return {"", "the record is " + std::to_string(record.size()) + " bytes, not " +
                    std::to_string(wwiv_user_record_length)};
  }
  if (static_cast<std::uint8_t>(record[wwiv_inactive_offset]) & wwiv_deleted_user)
    return {"", "the user is deleted"};
  const std::string_view field = record.substr(wwiv_data_phone_offset, wwiv_data_phone_size);
  const std::size_t end = field.find('\0');
  if (end == std::string_view::npos)
    return {"", "the data phone field has no end (no NUL in its 13 bytes)"};
  const std::string_view phone = field.substr(0, end);
  if (phone.empty()) return {"", "the user has no data phone"};
  for (const char c : phone) {
    const auto byte = static_cast<unsigned char>(c);
    // The refused phone is quoted through shown, so the message itself carries no raw control
    // code.
    if (byte < 0x20 || byte >= 0x7F)
      return {"", "the data phone " + shown(phone) + " holds a byte that is not printable"};
  }
  return {std::string(phone), ""};
}

}  // namespace ploven::sysop
