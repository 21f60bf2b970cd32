// The call-log line's fields as the door writes them, and the register line the rebuild takes
// back out of a line.
#include "log/call_log.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/run/process_frame.h"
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
      // Near the door's own form, each one byte off it.
      {"555-123-4567 \001 ", "5551234567"},
      {"555-123-4567 \001", "5551234567 \001"},  // too short for the separator: no field end
      {"555-123-456: \001 X", "555123456:"},
      {"555-123-456/ \001 X", "555123456/"},
      {"555-123-45678 \001 X", "55512345678"},
      {"555-123-4567  \001 X", "5551234567"},
      {"555-123-4567\001 X", "5551234567\001 X"},
      {"555-123-4567 \002 X", "5551234567 \002 X"},
      {"555 123-4567 \001 X", "555 1234567"},
      {"555-123 4567 \001 X", "555123 4567"},
      {"5a5-123-4567 \001 X", "5a51234567"},
      {"555-12345-67 \001 X", "5551234567"},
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

// The door's form at the start of a line, tested eight bytes at a time: every byte of it put
// off by one byte of each kind, digits' neighbours ('/' and ':') and bytes with the high bits
// that a carry could come from among them.
TEST(DashedNumberAtStart, TheFormAndNothingNearIt) {
  const std::string door_line = "555-123-4567 \001 JANE";
  constexpr std::string_view form = "ddd-ddd-dddd \001 ";
  char digits[10];
  ASSERT_TRUE(dashed_number_at_start(door_line, digits));
  EXPECT_EQ(std::string_view(digits, 10), "5551234567");
  for (std::size_t at = 0; at < form.size(); ++at) {
    for (const char byte : {'/', ':', '0', '9', '-', ' ', '\001', '\000', 'a', '\xB5', '\xFA',
                            '\xFF', '\x3F', '\x40', '\xCA', '\xCF', '\xD2'}) {
      std::string line = door_line;
      line[at] = byte;
      const bool fits = form[at] == 'd' ? byte >= '0' && byte <= '9' : byte == form[at];
      EXPECT_EQ(dashed_number_at_start(line, digits), fits) << at << " " << int(byte);
      if (fits) {
        std::string want = line.substr(0, 12);
        std::erase(want, '-');
        EXPECT_EQ(std::string_view(digits, 10), want);
      }
    }
  }
  EXPECT_FALSE(dashed_number_at_start(door_line.substr(0, 14), digits));
  EXPECT_TRUE(dashed_number_at_start(door_line.substr(0, 15), digits));
}

// The rule written out plainly, one step after another, for lines of any bytes.
std::string registered_number_by_the_rule(const std::string& line) {
  std::string number = line.substr(0, line.find(" \001 "));
  std::erase(number, '-');
  while (!number.empty() && number.front() == ' ') number.erase(0, 1);
  while (!number.empty() && number.back() == ' ') number.pop_back();
  return number;
}

// Lines near the door's own form, most of them in it: a byte changed, put in or left out here
// and there, from bytes that sit next to the digits, the dash and the separator.
TEST(RegisteredNumberOf, AgreesWithTheRuleOnLinesNearTheDoorsForm) {
  std::mt19937 random(1996);
  const std::string near = "0123456789-/: \001\002x";
  std::uniform_int_distribution<std::size_t> pick(0, near.size() - 1);
  std::uniform_int_distribution<int> percent(0, 99);
  for (int i = 0; i < 20000; ++i) {
    std::string line;
    for (const char c : std::string("ddd-ddd-dddd \001 NAME")) {
      const int roll = percent(random);
      if (roll < 3) continue;                    // left out
      if (roll < 6) line += near[pick(random)];  // put in before it
      line += roll < 12  ? near[pick(random)]
              : c == 'd' ? static_cast<char>('0' + random() % 10)
                         : c;
    }
    Text storage;
    ASSERT_EQ(registered_number_in(line, storage), registered_number_by_the_rule(line)) << line;
  }
}

}  // namespace
}  // namespace ploven
