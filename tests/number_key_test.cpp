// Every written form of one number has one key; other numbers and names keep keys of their own.
#include "support/values/number_key.h"

#include <gtest/gtest.h>

#include <string>

namespace ploven {
namespace {

struct Case {
  const char* written;
  const char* key;
};

constexpr Case kCases[] = {
    {"5551234567", "5551234567"},
    {"555-123-4567", "5551234567"},
    {"(555) 123-4567", "5551234567"},
    {"(555) 1234567", "5551234567"},
    {"555.123.4567", "5551234567"},
    {" 555 123 4567 ", "5551234567"},
    {"5551234-----567", "5551234567"},
    {"1-555-123-4567", "15551234567"},
    // The digits' order and count stay: another number is another key.
    {"555-123-4568", "5551234568"},
    {"0555-123-4567", "05551234567"},
    // Any other byte stays, so that no name or tag becomes a number.
    {"+1 555 123 4567", "+15551234567"},
    {"JOHN SMITH", "JOHNSMITH"},
    {"555,123/4567!", "555,123/4567!"},
    {"555\xAD"
     "1234567",
     "555\xAD"
     "1234567"},
    {"555\t1234567", "555\t1234567"},
    {"555\x01"
     "1234567",
     "555\x01"
     "1234567"},
    {"", ""},
    {"- ( ) .", ""},
};

TEST(NumberKey, EveryWrittenFormOfANumberGivesItsDigits) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.written);
    EXPECT_EQ(number_key(c.written), c.key);
    std::string storage = "left from before";
    EXPECT_EQ(number_key_in(c.written, storage), c.key);
  }
}

TEST(NumberKey, AKeyIsItsOwnKey) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.written);
    EXPECT_EQ(number_key(number_key(c.written)), c.key);
  }
}

}  // namespace
}  // namespace ploven
