// The rebuild's set of texts: membership as a standard set has it, for texts of any bytes and
// length, numbers among them, across the growth of its tables and its chunks; the numbers'
// codes, one for each number and none for anything else.
#include "rebuild/line_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "rebuild/code_set.h"
#include "rebuild/number_code.h"

namespace ploven {
namespace {

TEST(LineSetTest, HoldsEachTextOnceWhateverItsBytes) {
  const std::vector<std::string> texts = {"",
                                          "5551234567",
                                          "5551234567 ",
                                          " 5551234567",
                                          std::string("555\0"
                                                      "1234",
                                                      8),
                                          std::string("555\0"
                                                      "1235",
                                                      8),
                                          "\r\n\x1a",
                                          std::string(16366, '5'),
                                          std::string(16365, '5')};
  LineSet set;
  for (const std::string& text : texts) {
    EXPECT_FALSE(set.contains(text)) << text.size();
    EXPECT_TRUE(set.insert(text)) << text.size();
  }
  for (const std::string& text : texts) {
    EXPECT_TRUE(set.contains(text)) << text.size();
    EXPECT_FALSE(set.insert(text)) << text.size();
  }
  EXPECT_EQ(set.size(), texts.size());
  EXPECT_FALSE(set.contains("555"));
  EXPECT_FALSE(set.contains(std::string("555\0", 4)));
}

// Enough texts to grow the table many times over and to fill several chunks, half of them long
// enough that a chunk's last room is too small for the next.
TEST(LineSetTest, AgreesWithAStandardSetThroughGrowth) {
  std::mt19937 random(1996);
  std::uniform_int_distribution<int> length(0, 600);
  std::uniform_int_distribution<int> byte(0, 255);
  LineSet set;
  std::set<std::string> model;
  for (int i = 0; i < 60000; ++i) {
    std::string text = std::to_string(random() % 40000);
    if (i % 2 == 0) text += std::string(static_cast<std::size_t>(length(random)), 'x');
    if (i % 7 == 0) text += static_cast<char>(byte(random));
    ASSERT_EQ(set.insert(text), model.insert(text).second) << i;
  }
  EXPECT_EQ(set.size(), model.size());
  for (const std::string& text : model) ASSERT_TRUE(set.contains(text));
  for (int i = 40000; i < 41000; ++i) EXPECT_FALSE(set.contains(std::to_string(i)));
}

TEST(NumberCodeTest, OneCodeForEachNumberAndNoneForAnythingElse) {
  // Eight bytes are taken at once: texts that differ from a number in one byte at either side
  // of that edge, and bytes next to the digits ('/' and ':').
  const std::vector<std::string> not_numbers = {"",
                                                "1234567890123456",
                                                "12345678:",
                                                "1234567/90",
                                                ":2345678",
                                                "1234567:",
                                                "/234567890",
                                                "555-1234",
                                                " 5551234567",
                                                "5551234567 ",
                                                std::string("555\0"
                                                            "1234",
                                                            8),
                                                "12a",
                                                "\xB5"};
  for (const std::string& text : not_numbers) EXPECT_EQ(number_code(text), 0u) << text;

  const std::vector<std::string> numbers = {"0",
                                            "00",
                                            "000",
                                            "0123",
                                            "123",
                                            "1230",
                                            "12345678",
                                            "012345678",
                                            "123456789",
                                            "5551234567",
                                            "999999999999999",
                                            "099999999999999",
                                            "99999999999999",
                                            "90000000",
                                            "09000000"};
  std::map<std::uint64_t, std::string> seen;
  for (const std::string& text : numbers) {
    const std::uint64_t code = number_code(text);
    EXPECT_NE(code, 0u) << text;
    EXPECT_TRUE(seen.emplace(code, text).second) << text << " has the code of " << seen[code];
  }
  // Numbers of every length in their thousands: no two share a code; one of ten digits has the
  // same code by the short way.
  std::mt19937 random(1996);
  for (int i = 0; i < 100000; ++i) {
    std::string text(1 + random() % max_coded_digits, '0');
    for (char& c : text) c = static_cast<char>('0' + random() % 10);
    const auto [at, added] = seen.emplace(number_code(text), text);
    ASSERT_EQ(at->second, text);
    if (text.size() == 10) {
      ASSERT_EQ(ten_digit_code(text.data()), number_code(text)) << text;
    }
  }
  for (const std::string text : {"0000000000", "9999999999", "0123456789", "9876543210"})
    EXPECT_EQ(ten_digit_code(text.data()), number_code(text)) << text;
}

// Codes spread over all 64 bits and codes that differ in their low bits alone, through many
// growths of the table.
TEST(CodeSetTest, AgreesWithAStandardSetThroughGrowth) {
  std::mt19937_64 random(1996);
  CodeSet set;
  std::set<std::uint64_t> model;
  for (int i = 0; i < 200000; ++i) {
    const std::uint64_t code = i % 2 == 0 ? (random() | 1) : std::uint64_t(1 + random() % 50000);
    ASSERT_EQ(set.insert(code, CodeSet::hash_of(code)), model.insert(code).second) << i;
    if (i == 100000) set.reserve(400000);  // room made on the way keeps what is in it
  }
  EXPECT_EQ(set.size(), model.size());
  for (const std::uint64_t code : model) ASSERT_TRUE(set.contains(code, CodeSet::hash_of(code)));
  for (std::uint64_t code = 50001; code < 51000; ++code)
    EXPECT_FALSE(set.contains(code, CodeSet::hash_of(code)));
}

// Numbers that equal other texts but for a leading zero, a blank or a byte beyond the code's
// reach; some added with add, whose look-ups wait, and looked up in between.
TEST(LineSetTest, NumbersAndOtherTextsApart) {
  std::mt19937 random(1996);
  LineSet set;
  std::set<std::string> model;
  for (int i = 0; i < 60000; ++i) {
    std::string text = std::to_string(random() % 30000);
    switch (i % 6) {
      case 0:
        text = "0" + text;
        break;
      case 1:
        text += " ";
        break;
      case 2:
        text = std::string(16 - text.size() % 3, '9') + text;
        break;  // 16 digits and more
      default:
        break;
    }
    if (i % 3 == 0) {
      set.add(LineSet::key_of(text));
      model.insert(text);
      // Found at once, though its look-up may still wait.
      if (i % 9 == 0) {
        ASSERT_TRUE(set.contains(text)) << text;
      }
    } else {
      ASSERT_EQ(set.insert(text), model.insert(text).second) << text;
    }
    if (i % 1000 == 0) {
      ASSERT_EQ(set.size(), model.size());
    }
  }
  EXPECT_EQ(set.size(), model.size());
  for (const std::string& text : model) ASSERT_TRUE(set.contains(text)) << text;
  for (const std::string text : {"30001", "030001", "", "30001 ", "9999999999999930001"})
    EXPECT_FALSE(set.contains(text)) << text;
}

}  // namespace
}  // namespace ploven
