// The rebuild's set of texts: membership as a standard set has it, for texts of any bytes and
// length, across the growth of its table and its chunks.
#include "rebuild/line_set.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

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

}  // namespace
}  // namespace ploven
