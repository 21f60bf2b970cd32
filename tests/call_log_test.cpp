// The call-log line's fields as the door writes them, and the register line the rebuild takes
// back out of a line.
#include "log/call_log.h"

#include <gtest/gtest.h>

#include <string>

#include "support/process_frame.h"
#include "test_support.h"

namespace ploven {
namespace {

using testing::error_of;

// A line of a 10-byte date without its fields has 41 bytes; the name column takes 35 more.
constexpr std::size_t kFixed = 41;

std::string line_of(const CallLogFields& f, std::size_t date_length = 10) {
  return f.phone + " \001 " + f.name + " \001 PLOVEN     \001 12:00:00 " +
         std::string(date_length, 'D') + " \001 " + f.city;
}

TEST(CallLogFields, FillTheNameColumnAndCutToFitAText) {
  const std::string typed(16300, '-');
  struct Case {
    const char* what;
    std::string phone_raw, name, city;
    std::string want_phone, want_name, want_city;
  };
  const Case cases[] = {
      {"a short name is filled", "555-123-4567", "JANE", "SPRINGFIELD", "555-123-4567",
       "JANE" + std::string(31, ' '), "SPRINGFIELD"},
      {"a long name is written whole", "555-123-4567", std::string(36, 'N'), "X", "555-123-4567",
       std::string(36, 'N'), "X"},
      {"the city goes first", "555-123-4567", "JANE", std::string(16366, 'C'), "555-123-4567",
       "JANE" + std::string(31, ' '), std::string(16366 - kFixed - 12 - 35, 'C')},
      {"then the name", "555-123-4567", std::string(16366, 'N'), "CITY", "555-123-4567",
       std::string(16366 - kFixed - 12, 'N'), ""},
      {"dashes that leave no room go", typed + "5551234567", "JANE", "CITY", "5551234567",
       "JANE" + std::string(31, ' '), "CITY"},
      {"a telephone text that just leaves room stays",
       std::string(16366 - kFixed - 35 - 10, '-') + "5551234567", "", "CITY",
       std::string(16366 - kFixed - 35 - 10, '-') + "5551234567", std::string(35, ' '), ""},
  };
  for (const Case& c : cases) {
    std::string number = c.phone_raw;
    std::erase(number, '-');
    const CallLogFields fields = call_log_fields(c.phone_raw, number, c.name, c.city, 10);
    EXPECT_EQ(fields.phone, c.want_phone) << c.what;
    EXPECT_EQ(fields.name, c.want_name) << c.what;
    EXPECT_EQ(fields.city, c.want_city) << c.what;
    EXPECT_LE(line_of(fields).size(), max_text_length) << c.what;
  }
}

TEST(CallLogFields, ANumberTooLongForAnyLineFails) {
  reset_process_frame();
  continue_on_error();
  const std::string number(16366 - kFixed - 35 + 1, '5');
  EXPECT_EQ(error_of([&] { call_log_fields(number, number, "", "", 10); }), 15);
  const std::string fits(16366 - kFixed - 35, '5');
  EXPECT_EQ(error_of([&] { call_log_fields(fits, fits, "", "", 10); }), 0);
  reset_process_frame();
}

TEST(RegisteredNumberOf, TheTelephoneFieldWithoutDashesAndOuterBlanks) {
  struct Case {
    std::string line, want;
  };
  const Case cases[] = {
      {"555-123-4567 \001 JANE \001 PLOVEN     \001 12:00:00 05-17-96 \001 X", "5551234567"},
      {"5551234-----567 \001 JANE", "5551234567"},
      {"------------5551234567 \001 JANE", "5551234567"},
      {"1-555-123-4567 \001 JANE", "15551234567"},
      {"555-1234 \001 TEST USER", "5551234"},
      {" PLOVEN     \001 08:05:09 12-14-2026 \001 OGDENVILLE", "PLOVEN"},
      {"  555-987-6543  ", "5559876543"},  // no separator: the whole line
      {"(555) 123-4567 \001 X", "(555) 1234567"},
      {"", ""},
      {"555\001-123 \001 X", "555\001123"},  // code 1 alone separates nothing
      {" - 555 \001 X", "555"},              // the dashes go before the blanks
      {"5551234567 \001 X", "5551234567"},
      {"  5551234567  \001 X", "5551234567"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(registered_number_of(c.line), c.want) << c.line;
    // In place: the same bytes, and a field without a dash is not copied.
    Text storage = "left from before";
    const std::string_view in_place = registered_number_in(c.line, storage);
    EXPECT_EQ(in_place, c.want) << c.line;
    const bool no_dash = c.line.substr(0, c.line.find(" \001 ")).find('-') == std::string::npos;
    if (no_dash && !c.want.empty()) {
      EXPECT_TRUE(in_place.data() >= c.line.data() &&
                  in_place.data() + in_place.size() <= c.line.data() + c.line.size())
          << c.line;
    }
  }
}

}  // namespace
}  // namespace ploven
