// NumberText, MinutesText and PadText against hand-picked values.
#include "terminal/text_util.h"

#include <gtest/gtest.h>

namespace kerblo {
namespace {

// The sign must not count as a digit: -100000 has one comma and none after the minus. The last
// case is written as -2147483647 - 1 because 2147483648 does not fit an int; its value has no
// positive counterpart in 32 bits, so plain negation would overflow.
TEST(NumberText, GroupsDigitsInThrees) {
  const struct {
    std::int32_t n;
    const char* text;
  } cases[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1,000"},
      {123456, "123,456"},
      {1234567, "1,234,567"},
      {2147483647, "2,147,483,647"},
      {-150, "-150"},
      {-999, "-999"},
      {-1000, "-1,000"},
      {-1234, "-1,234"},
      {-100000, "-100,000"},
      {-2147483647 - 1, "-2,147,483,648"},
  };
  for (const auto& c : cases) EXPECT_EQ(NumberText(c.n), c.text) << c.n;
}

// 15 seconds are exactly 0.25 minutes and become 0.3, where round-to-even formatting would give
// 0.2. -2 seconds round to 0.0 without a minus sign.
TEST(MinutesText, OneDecimalToTheNearestTenth) {
  const struct {
    std::int32_t seconds;
    const char* text;
  } cases[] = {{0, "0.0"},
               {90, "1.5"},
               {150, "2.5"},
               {3599, "60.0"},
               {6000, "100.0"},
               {-30, "-0.5"},
               {50, "0.8"},
               {59, "1.0"},
               // Exact halves of a tenth all round away from zero.
               {9, "0.2"},
               {15, "0.3"},
               {27, "0.5"},
               {45, "0.8"},
               {-15, "-0.3"},
               {-2, "0.0"},
               {2147483647, "35791394.1"}};
  for (const auto& c : cases) EXPECT_EQ(MinutesText(c.seconds), c.text) << c.seconds;
}

// Text is cut and filled on the right, and width 0 gives an empty string.
TEST(PadText, CutsOrPadsToExactWidth) {
  EXPECT_EQ(PadText("JOHN", 6), "JOHN  ");
  EXPECT_EQ(PadText("JOHN SMITH", 4), "JOHN");
  EXPECT_EQ(PadText("", 3), "   ");
  EXPECT_EQ(PadText("abc", 0), "");
  EXPECT_EQ(PadText("abc", 3), "abc");
}

}  // namespace
}  // namespace kerblo
