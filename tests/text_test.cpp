// Tests of text values and their operations, and of the clock, environment and command tail.
#include "support/values/text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/run/environment.h"
#include "support/run/process_frame.h"
#include "test_support.h"

namespace ploven {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

// The error mode, error number, clock and command tail that these tests set live in the one
// process frame, which outlasts a test. Resetting it on both sides keeps a test from inheriting or
// leaking any of them.
class TextTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_process_frame(); }
  void TearDown() override { reset_process_frame(); }
};

Text bytes(std::size_t count, char c) { return Text(count, c); }

// Tries the limit on both sides: 16366 bytes raise nothing, and 16367 raise error 15.
TEST_F(TextTest, CheckTextLengthAllowsUpTo16366Bytes) {
  // Without this mode a failing operation ends the whole test program, as
  // ErrorStopsWithTheCallersSite shows, and error_of would have no number to return.
  continue_on_error();
  EXPECT_EQ(testing::error_of([] { check_text_length(max_text_length, Site::current()); }), 0);
  EXPECT_EQ(testing::error_of([] { check_text_length(max_text_length + 1, Site::current()); }), 15);
}

TEST_F(TextTest, ConcatEqualsAndLength) {
  struct Case {
    std::string_view a, b, joined;
  };
  // The rows with "\0" need the sv suffix: a view made from a plain literal would end at the first
  // zero byte and the case would test less than it shows.
  constexpr Case kCases[] = {
      {"", "", ""},
      {"AB", "", "AB"},
      {"", "AB", "AB"},
      {"ab ", " CD", "ab  CD"},
      {"A\0"sv, "\0B"sv, "A\0\0B"sv},
      {"\xFF\x80", "\x01", "\xFF\x80\x01"},
  };
  for (const Case& c : kCases) {
    const Text got = concat(c.a, c.b);
    EXPECT_TRUE(equals(got, c.joined)) << c.joined;
    EXPECT_EQ(text_length(got), static_cast<std::int16_t>(c.joined.size())) << c.joined;
  }

  // Two halves of 8183 bytes make exactly 16366, the longest text allowed. ArgumentAndLengthErrors
  // has the partner case, where 8183 and 8184 bytes fail.
  const Text full = concat(bytes(8183, 'a'), bytes(8183, 'b'));
  EXPECT_EQ(text_length(full), 16366);
  EXPECT_EQ(full, bytes(8183, 'a') + bytes(8183, 'b'));
}

TEST_F(TextTest, EqualsComparesEveryByte) {
  struct Case {
    std::string_view a, b;
    bool want;
  };
  // No blank padding and no folding of case: "ABC" differs from "ABC ", and "abc" from "ABC". A
  // zero byte counts like any other, so "A\0" is not "A".
  constexpr Case kCases[] = {
      {"", "", true},        {"ABC", "ABC", true},       {"ABC", "ABC ", false},
      {"abc", "ABC", false}, {" ABC", "ABC", false},     {"", " ", false},
      {"A\0"sv, "A", false}, {"A\0B"sv, "A\0B"sv, true}, {"A\0B"sv, "A\0C"sv, false},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(equals(c.a, c.b), c.want) << "'" << c.a << "' vs '" << c.b << "'";
    // Each pair is also compared the other way round, so a check that looked only as far as the
    // first text's length would be caught.
    EXPECT_EQ(equals(c.b, c.a), c.want) << "'" << c.b << "' vs '" << c.a << "'";
  }
}

// Positions count from 1 and are measured from the start of the text, not from `start`; 0 means
// not found. Looking for "BC" in "ABCABC" from 3 therefore gives 5.
TEST_F(TextTest, FindFrom) {
  struct Case {
    std::int16_t start;
    std::string_view t, pattern;
    std::int16_t want;
  };
  // An empty pattern is found at `start` itself as long as that lies within the text: from 3 in
  // "ABC" it gives 3, from 4 it gives 0, and in an empty text it gives 0.
  constexpr Case kCases[] = {
      {1, "A B C", " ", 2},
      {3, "A B C", " ", 4},
      {5, "A B C", " ", 0},
      {3, "ABC", "", 3},
      {4, "ABC", "", 0},
      {1, "", " ", 0},
      {1, "", "", 0},
      {1, "ABC", "ABC", 1},
      {2, "ABC", "ABC", 0},
      {1, "ABC", "ABCD", 0},
      {1, "ABCABC", "BC", 2},
      {3, "ABCABC", "BC", 5},
      {5, "ABCABC", "BC", 5},
      {6, "ABCABC", "BC", 0},
      {6, "ABCABC", "C", 6},
      {1, "abc", "B", 0},
      {1, "AAB", "AB", 2},
      {1, "A\0B\0"sv, "\0"sv, 2},
      {3, "A\0B\0"sv, "\0"sv, 4},
      {1, "A\0B"sv, "A\0C"sv, 0},
      {32767, "ABC", "", 0},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(find_from(c.start, c.t, c.pattern), c.want)
        << "'" << c.pattern << "' in '" << c.t << "' from " << c.start;
  }
}

TEST_F(TextTest, MidLeftRight) {
  struct Case {
    std::string_view t;
    std::int16_t start, count;
    std::string_view mid;
  };
  // A start past the end gives an empty text, and a count that reaches too far is cut to what is
  // there. The row with start 3 and count 32767 matters because their sum, 32770, does not fit in
  // 16 bits.
  constexpr Case kMid[] = {
      {"ABCDE", 4, 5, "DE"}, {"ABC", 4, 1, ""},           {"ABC", 4, 5, ""},      {"ABC", 1, 0, ""},
      {"ABC", 1, 3, "ABC"},  {"ABC", 2, 1, "B"},          {"ABC", 3, 32767, "C"}, {"", 1, 1, ""},
      {"ABC", 32767, 1, ""}, {"A\0B\0"sv, 2, 2, "\0B"sv},
  };
  for (const Case& c : kMid) {
    EXPECT_EQ(mid_text(c.t, c.start, c.count), c.mid)
        << "'" << c.t << "' " << c.start << " " << c.count;
  }

  struct EndCase {
    std::string_view t;
    std::int16_t count;
    std::string_view left, right;
  };
  // A count above the length gives the whole text from either end, without padding, so 5 of "ABC"
  // is "ABC".
  constexpr EndCase kEnds[] = {
      {"ABC", 0, "", ""},       {"ABC", 1, "A", "C"},
      {"ABC", 2, "AB", "BC"},   {"ABC", 3, "ABC", "ABC"},
      {"ABC", 5, "ABC", "ABC"}, {"ABC", 32767, "ABC", "ABC"},
      {"", 2, "", ""},          {"\0A\0"sv, 2, "\0A"sv, "A\0"sv},
  };
  for (const EndCase& c : kEnds) {
    EXPECT_EQ(left_text(c.t, c.count), c.left) << "'" << c.t << "' " << c.count;
    EXPECT_EQ(right_text(c.t, c.count), c.right) << "'" << c.t << "' " << c.count;
  }
}

TEST_F(TextTest, TrimOnlyBlanks) {
  struct Case {
    std::string_view t, leading, trailing;
  };
  // Only the blank, byte 32, is trimmed. A tab, a zero byte or 0xFF stops the trimming, so " \tA\t
  // " loses one blank at an end and keeps both tabs.
  constexpr Case kCases[] = {
      {"", "", ""},
      {"   ", "", ""},
      {"ABC", "ABC", "ABC"},
      {"  A B  ", "A B  ", "  A B"},
      {"\tA\t", "\tA\t", "\tA\t"},
      {" \tA\t ", "\tA\t ", " \tA\t"},
      {"\0 A \0"sv, "\0 A \0"sv, "\0 A \0"sv},
      {" \0 "sv, "\0 "sv, " \0"sv},
      {"\xFF A\xFF", "\xFF A\xFF", "\xFF A\xFF"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(trim_leading(c.t), c.leading) << "'" << c.t << "'";
    EXPECT_EQ(trim_trailing(c.t), c.trailing) << "'" << c.t << "'";
  }
}

TEST_F(TextTest, UpperCaseMapsEachOfThe256Bytes) {
  struct Pair {
    unsigned char from, to;
  };
  // The bytes above 0x7F that change, next to a to z; every other byte must come back as it went
  // in.
  constexpr Pair kLetters[] = {{0x84, 0x8E}, {0x94, 0x99}, {0x81, 0x9A}, {0x82, 0x90},
                               {0xA4, 0xA5}, {0x86, 0x8F}, {0x87, 0x80}};
  // Both texts grow by one byte per turn, so the index in each is the byte value under test, and a
  // mismatch below names the byte.
  Text all;
  Text want;
  for (int b = 0; b < 256; ++b) {
    unsigned char to = static_cast<unsigned char>(b);
    if (b >= 'a' && b <= 'z') to = static_cast<unsigned char>(b - 32);
    for (const Pair& p : kLetters) {
      if (p.from == b) to = p.to;
    }
    all += static_cast<char>(b);
    want += static_cast<char>(to);
  }
  const Text got = upper_case(all);
  // An ASSERT, because the loop below indexes `got` up to 255 and must not run on a shorter text.
  ASSERT_EQ(got.size(), 256u);
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(static_cast<unsigned char>(got[b]), static_cast<unsigned char>(want[b]))
        << "byte " << b;
  }

  // Capitals stay, and the letters without a capital in the table too.
  EXPECT_EQ(upper_case("\x84"), "\x8E");
  EXPECT_EQ(upper_case("\xE1"), "\xE1");
  EXPECT_EQ(upper_case("s "), "S ");
  EXPECT_EQ(upper_case("aZ\0\x8E\x91z"sv), "AZ\0\x8E\x91Z"sv);
}

TEST_F(TextTest, ReplaceAll) {
  struct Case {
    // These own their bytes, unlike the views in other tables, because some rows are built from
    // temporaries that bytes() returns.
    std::string target, search, replacement, want;
  };
  // The text is searched once from left to right and matches do not overlap: "aaa" with "aa" to
  // "b" gives "ba". What was put in is not searched again, so "aa" with "a" to "aa" stops at
  // "aaaa". An empty search text changes nothing.
  const std::vector<Case> kCases = {
      {"1-2-3", "-", "", "123"},
      {"05-17-1996", "199", "9", "05-17-96"},
      {"aaa", "aa", "b", "ba"},
      {"aa", "a", "aa", "aaaa"},
      {"---", "-", "", ""},
      {"abab", "aba", "X", "Xb"},
      {"abcabc", "abc", "abc", "abcabc"},
      {"xAx", "x", "xx", "xxAxx"},
      {"ABC", "ABC", "", ""},
      {"ABC", "C", "CD", "ABCD"},
      {"abc", "B", "X", "abc"},  // case matters
      {"abc", "", "X", "abc"},
      {"", "a", "X", ""},
      {"", "", "X", ""},
      {"ab", "abc", "X", "ab"},
      {"abc", "d", "X", "abc"},
      {"A\0B\0"s, "\0"s, "-", "A-B-"},
      {"A-B", "-", "\0"s, "A\0B"s},
      {bytes(8183, 'a'), "a", "aa", bytes(16366, 'a')},
      {bytes(16366, 'a'), "a", "b", bytes(16366, 'b')},
      {bytes(16366, 'a'), "aa", "", ""},
      // One match, not two overlapping ones, so the result just fits.
      {"aaa", "aa", bytes(16365, 'b'), bytes(16365, 'b') + "a"},
  };
  for (const Case& c : kCases) {
    // replace_all edits its argument in place, so it works on a copy; the row is const and its
    // original is still needed for the message.
    Text target = c.target;
    replace_all(target, c.search, c.replacement);
    EXPECT_EQ(target, c.want) << "'" << c.search << "' -> '" << c.replacement << "' in '"
                              << c.target << "'";
  }
}

TEST_F(TextTest, ReplaceAllTooLongLeavesTheTargetAsItWas) {
  continue_on_error();
  struct Case {
    std::string target, search, replacement;
  };
  // The results would have 16368, 16367, 32732 and 16367 bytes, all above 16366. Two of them miss
  // by a single byte, once with the growth in the middle of a long text and once with it at the
  // start of a short one.
  const std::vector<Case> kCases = {
      {bytes(8184, 'a'), "a", "aa"},
      {bytes(8000, 'x') + "-" + bytes(8365, 'y'), "-", "--"},
      {bytes(16366, 'a'), "a", "ab"},
      {"ab", "a", bytes(16366, 'z')},
  };
  for (const Case& c : kCases) {
    Text target = c.target;
    EXPECT_EQ(testing::error_of([&] { replace_all(target, c.search, c.replacement); }), 15);
    // The replacement is all or nothing: when the result would be too long, not even the first
    // matches may have been replaced.
    EXPECT_EQ(target, c.target);
  }
}

// Covers both ends of the ranges that are accepted: codes 0 and 255, and counts 0 and 16366. The
// values just outside them are in ArgumentAndLengthErrors.
TEST_F(TextTest, CharAndFillText) {
  EXPECT_EQ(char_text(0), "\0"s);
  EXPECT_EQ(char_text(65), "A");
  EXPECT_EQ(char_text(255), "\xFF");
  EXPECT_EQ(fill_text(0, 65), "");
  EXPECT_EQ(fill_text(3, 0), "\0\0\0"s);
  EXPECT_EQ(fill_text(2, 255), "\xFF\xFF");
  EXPECT_EQ(fill_text(16366, 32), bytes(16366, ' '));
}

// Each operation produces no result when it fails; the program goes on after the step.
TEST_F(TextTest, ArgumentAndLengthErrors) {
  continue_on_error();
  // `op` returns Text for every operation so that one loop can run them all; find_from gives a
  // number, so its rows wrap it in to_string.
  struct Case {
    const char* call;
    std::function<Text()> op;
    std::int16_t error;
  };
  // Arguments are checked even where the result would be empty anyway: mid_text("ABC", 4, -1)
  // starts past the end and fill_text(0, -1) fills nothing, yet both raise 5. Error 15 is kept for
  // results that are too long.
  const std::vector<Case> kCases = {
      {"find_from(0, empty)", [] { return std::to_string(find_from(0, "", " ")); }, 5},
      {"find_from(0)", [] { return std::to_string(find_from(0, "ABC", "A")); }, 5},
      {"find_from(-32768)", [] { return std::to_string(find_from(-32768, "ABC", "")); }, 5},
      {"mid_text(count -1)", [] { return mid_text("ABC", 4, -1); }, 5},
      {"mid_text(start 0)", [] { return mid_text("ABC", 0, 1); }, 5},
      {"mid_text(start -1)", [] { return mid_text("ABC", -1, 0); }, 5},
      {"left_text(-1)", [] { return left_text("ABC", -1); }, 5},
      {"right_text(-1)", [] { return right_text("ABC", -1); }, 5},
      {"right_text(-32768)", [] { return right_text("", -32768); }, 5},
      {"char_text(-1)", [] { return char_text(-1); }, 5},
      {"char_text(256)", [] { return char_text(256); }, 5},
      {"fill_text(-1, 65)", [] { return fill_text(-1, 65); }, 5},
      {"fill_text(1, 256)", [] { return fill_text(1, 256); }, 5},
      {"fill_text(0, -1)", [] { return fill_text(0, -1); }, 5},
      {"fill_text(16367, 65)", [] { return fill_text(16367, 65); }, 15},
      {"fill_text(32767, 65)", [] { return fill_text(32767, 65); }, 15},
      // Both wrong: the arguments are checked before the length.
      {"fill_text(16367, 256)", [] { return fill_text(16367, 256); }, 5},
      {"concat(8183, 8184)", [] { return concat(bytes(8183, 'a'), bytes(8184, 'b')); }, 15},
      {"concat(16366, 1)", [] { return concat(bytes(16366, 'a'), "\0"sv); }, 15},
  };
  for (const Case& c : kCases) {
    // A marker that no operation returns. It survives only if the failing call left the step
    // before the assignment, which shows that no partial or empty result came out.
    Text result = "unassigned";
    EXPECT_EQ(testing::error_of([&] { result = c.op(); }), c.error) << c.call;
    EXPECT_EQ(result, "unassigned") << c.call;
  }
}

// In the default mode the failure stops the program and names the caller's site, not a site
// inside the text operations.
using TextDeathTest = TextTest;

// Does not call continue_on_error, so the mode that SetUp restores is in force and the first error
// ends the process. Each operation therefore has to run in a child process of its own.
TEST_F(TextDeathTest, ErrorStopsWithTheCallersSite) {
  struct Case {
    const char* call;
    std::function<void(const Site&)> op;
    int error;
  };
  const std::vector<Case> kCases = {
      {"concat", [](const Site& s) { concat(bytes(16366, 'a'), "b", s); }, 15},
      {"find_from", [](const Site& s) { find_from(0, "A", "A", s); }, 5},
      {"mid_text", [](const Site& s) { mid_text("A", 1, -1, s); }, 5},
      {"left_text", [](const Site& s) { left_text("A", -1, s); }, 5},
      {"right_text", [](const Site& s) { right_text("A", -1, s); }, 5},
      {"char_text", [](const Site& s) { char_text(300, s); }, 5},
      {"fill_text", [](const Site& s) { fill_text(16367, 65, s); }, 15},
      {"replace_all",
       [](const Site& s) {
         // The text is already at the limit of 16366 bytes, so doubling each "a" must fail.
         Text target = bytes(16366, 'a');
         replace_all(target, "a", "aa", s);
       },
       15},
  };
  // Taken once here and handed to each operation in place of its default site. The message must
  // show this location, so an operation that reported a site of its own would not match.
  const Site here = Site::current();
  for (const Case& c : kCases) {
    const std::string want =
        "Error " + std::to_string(c.error) + " at pgm-ctr: " + std::to_string(location_of(here));
    // The stop on an error exits with code 0, so the exit code alone does not reveal the failure;
    // the text on standard error, matched as a regular expression, carries the error number and
    // the site.
    EXPECT_EXIT(c.op(here), ::testing::ExitedWithCode(0), want) << c.call;
  }
}

TEST_F(TextTest, DateAndTimeFormatting) {
  struct Case {
    host::LocalTime now;
    std::string_view date, time;
  };
  // The last field of `now` is hundredths of a second, and the time is rounded to the nearest
  // second: 9:05:07 with 62 shows 09:05:08, with 49 it stays 09:05:07. The carry runs through
  // minutes and hours, but not into the date: 23:59:59 with 50 on 12-31-1999 shows 00:00:00 and
  // still 12-31-1999.
  constexpr Case kCases[] = {
      {{1996, 2, 3, 9, 5, 7, 62}, "02-03-1996", "09:05:08"},
      {{1996, 2, 3, 9, 5, 7, 49}, "02-03-1996", "09:05:07"},
      {{1999, 12, 31, 23, 59, 59, 50}, "12-31-1999", "00:00:00"},
      {{1999, 12, 31, 23, 59, 59, 75}, "12-31-1999", "00:00:00"},
      {{1999, 12, 31, 23, 59, 59, 49}, "12-31-1999", "23:59:59"},
      {{2000, 1, 1, 0, 0, 0, 0}, "01-01-2000", "00:00:00"},
      {{1980, 1, 1, 10, 59, 59, 99}, "01-01-1980", "11:00:00"},
      {{2099, 12, 31, 10, 58, 59, 50}, "12-31-2099", "10:59:00"},
      {{2009, 10, 9, 12, 34, 56, 0}, "10-09-2009", "12:34:56"},
      {{2024, 11, 30, 19, 9, 58, 99}, "11-30-2024", "19:09:59"},
      // A host clock beyond the years of DOS shows its own year.
      {{1979, 6, 15, 0, 0, 0, 0}, "06-15-1979", "00:00:00"},
      {{2100, 1, 1, 0, 0, 0, 0}, "01-01-2100", "00:00:00"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(date_text_of(c.now), c.date) << c.date << " " << c.time;
    EXPECT_EQ(time_text_of(c.now), c.time) << c.date << " " << c.time;
  }
}

// The real clock's value cannot be known here, so only the shape is checked: ten characters as
// 00-00-0000 and eight as 00:00:00. The lengths are asserted first because the loops rely on them.
TEST_F(TextTest, DateAndTimeReadTheClock) {
  const Text date = date_text();
  const Text time = time_text();
  ASSERT_EQ(date.size(), 10u) << date;
  ASSERT_EQ(time.size(), 8u) << time;
  for (std::size_t i = 0; i < date.size(); ++i) {
    if (i == 2 || i == 5) {
      EXPECT_EQ(date[i], '-') << date;
    } else {
      EXPECT_TRUE(date[i] >= '0' && date[i] <= '9') << date;
    }
  }
  for (std::size_t i = 0; i < time.size(); ++i) {
    if (i == 2 || i == 5) {
      EXPECT_EQ(time[i], ':') << time;
    } else {
      EXPECT_TRUE(time[i] >= '0' && time[i] <= '9') << time;
    }
  }
}

// A run given a clock of its own reads that one, for the date and the time alike.
TEST_F(TextTest, DateAndTimeReadTheRunsClock) {
  // Stays set until TearDown resets the frame. The 50 hundredths round 58 seconds up to 59, which
  // shows that this clock gets the same rounding as time_text_of.
  process_frame().context.clock = [] { return host::LocalTime{1996, 5, 17, 14, 3, 58, 50}; };
  EXPECT_EQ(date_text(), "05-17-1996");
  EXPECT_EQ(time_text(), "14:03:59");
}

TEST_F(TextTest, EnvValueIn) {
  struct Case {
    std::vector<std::string> entries;
    std::string_view name, want;
  };
  // An entry's name ends at its first "=" or blank, and the rest is the value: "TASK 7=8" gives
  // "7=8", while a tab does not separate. The first entry with the name decides, even without a
  // value, so "TASK" before "TASK=2" gives an empty text. The name asked for is cut the same way:
  // "TASK=9" looks up TASK, and "=TASK" becomes empty and finds nothing, not even the entry
  // "=C:=C:\". Case matters.
  const std::vector<Case> kCases = {
      {{"TASK=3"}, "TASK", "3"},
      {{"TASK=3"}, "task", ""},
      {{"task=3"}, "TASK", ""},
      {{"TASK="}, "TASK", ""},
      {{"PATH=C:\\DOS"}, "TASK", ""},
      {{}, "TASK", ""},
      {{"TASKS=9", "TASK=3"}, "TASK", "3"},
      {{"TAS=9", "TAS"}, "TASK", ""},
      {{"XTASK=9", "TASK=3"}, "TASK", "3"},
      {{"TASK=1", "TASK=2"}, "TASK", "1"},
      {{"TASK", "TASK=2"}, "TASK", ""},
      {{"TASK 7"}, "TASK", "7"},
      {{"TASK 7=8"}, "TASK", "7=8"},
      {{"TASK\t7", "TASK=3"}, "TASK", "3"},
      {{"TASK= 3 "}, "TASK", " 3 "},
      {{"TASK=a=b"}, "TASK", "a=b"},
      {{"TASK==x"}, "TASK", "=x"},
      {{"TASK=3"}, "TASK=9", "3"},
      {{"TASK=3"}, "TASK X", "3"},
      {{"TASK=3"}, "TASK ", "3"},
      {{"=C:=C:\\", " =x", "TASK=3"}, "", ""},
      {{"=C:=C:\\", "TASK=3"}, "=TASK", ""},
      {{"=C:=C:\\", "TASK=3"}, " TASK", ""},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(env_value_in(c.entries, c.name), c.want)
        << "'" << c.name << "' in " << ::testing::PrintToString(c.entries);
  }
}

TEST_F(TextTest, EnvValueReadsTheProcessEnvironment) {
  // The final 1 overwrites a value that the environment may already hold, so the test does not
  // depend on how it was started.
  ASSERT_EQ(setenv("PLOVEN_TEXT_TEST", " a b ", 1), 0);
  EXPECT_EQ(env_value("PLOVEN_TEXT_TEST"), " a b ");
  EXPECT_EQ(env_value("PLOVEN_TEXT_TEST=x"), " a b ");
  ASSERT_EQ(unsetenv("PLOVEN_TEXT_TEST"), 0);
  // A variable that is not set reads as an empty text, the same as one set to nothing.
  EXPECT_EQ(env_value("PLOVEN_TEXT_TEST"), "");
}

// The tail as the host gives it (the arguments joined by blanks on POSIX, the command line
// after the program's name on Windows).
TEST_F(TextTest, CommandTail) {
  struct Case {
    std::string tail;
    std::string want;
  };
  // The tail is cut to 127 bytes and loses its leading blanks; trailing blanks and tabs stay. With
  // 100 "a", a blank and 30 "b", 131 bytes in all, 26 of the "b" are left. Five blanks and 125 "y"
  // are cut to 127 bytes first and then lose the blanks, which leaves 122 "y"; trimming first
  // would have kept all 125.
  const std::vector<Case> kCases = {
      {"", ""},
      {"S", "S"},
      {"s", "s"},
      {"   ", ""},
      {" s ", "s "},
      {"a b c", "a b c"},
      {"  x  y ", "x  y "},
      {"\tA", "\tA"},
      {bytes(127, 'x'), bytes(127, 'x')},
      {bytes(128, 'x'), bytes(127, 'x')},
      {bytes(100, 'a') + " " + bytes(30, 'b'), bytes(100, 'a') + " " + bytes(26, 'b')},
      // Cut to 127 bytes first, then the leading blanks go.
      {bytes(127, ' ') + " x", ""},
      {bytes(5, ' ') + bytes(125, 'y'), bytes(122, 'y')},
  };
  for (const Case& c : kCases) {
    process_frame().command_tail = c.tail;
    EXPECT_EQ(command_tail(), c.want) << ::testing::PrintToString(c.tail);
  }

  process_frame().command_tail = " s ";
  EXPECT_EQ(upper_case(command_tail()), "S ");
  // The trailing blank survives both calls and equals does not ignore it, so a caller that
  // compares the tail with a switch must trim it first.
  EXPECT_FALSE(equals(upper_case(command_tail()), "S"));
}

}  // namespace
}  // namespace ploven
