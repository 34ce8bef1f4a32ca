#include "text/digit_groups.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace varnholt::text {
namespace {

// Groups fall from the right: the edges are where a count gains a digit.
TEST(DigitGroupsTest, GroupsThreeDigitsFromTheRight) {
  struct Case {
    std::uint64_t value;
    const char* separator;
    const char* text;
  } cases[] = {
      {0, ",", "0"},
      {999, ",", "999"},
      {1000, ",", "1,000"},
      {100000, ",", "100,000"},
      {1000000, ",", "1,000,000"},
      {std::numeric_limits<std::uint64_t>::max(), ",", "18,446,744,073,709,551,615"},
      {1234567, "\xC2\xA0",
       "1\xC2\xA0"
       "234\xC2\xA0"
       "567"},
  };
  for (const auto& c : cases) EXPECT_EQ(GroupDigits(c.value, c.separator), c.text) << c.value;
}

// English has one form for 1 and another for every other count, 0 and 21 included.
TEST(DigitGroupsTest, AnEnglishCountAgreesWithItsWords) {
  EXPECT_EQ(CountInEnglish(0, "record", "records"), "0 records");
  EXPECT_EQ(CountInEnglish(1, "number was", "numbers were"), "1 number was");
  EXPECT_EQ(CountInEnglish(21, "record", "records"), "21 records");
  EXPECT_EQ(CountInEnglish(1234567, "record", "records"), "1,234,567 records");
}

}  // namespace
}  // namespace varnholt::text
