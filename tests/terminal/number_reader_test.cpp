// ReadNumber under each of its rules, and at the edges of 64 bits.
#include "terminal/number_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace kerblo {
namespace {

using Blanks = NumberRules::Blanks;

// Equality on the optional keeps a refusal apart from a number read as 0. The last rows step over
// the 64-bit edge: 9223372036854775807 is read, while one more gives nullopt rather than a clamped
// or wrapped value.
TEST(ReadNumber, ByDefaultTheTextIsDigitsAndNothingElse) {
  const struct {
    const char* text;
    std::optional<std::int64_t> value;
  } cases[] = {
      {"0", 0},
      {"42", 42},
      {"007", 7},
      {"", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"+5", std::nullopt},
      {"-5", std::nullopt},
      {"5x", std::nullopt},
      {"$1F", std::nullopt},
      {"1.5", std::nullopt},
      {"9223372036854775807", INT64_MAX},
      {"9223372036854775808", std::nullopt},
      {"99999999999999999999999", std::nullopt},
  };
  // The quotes in the message make an empty text or a stray blank visible when a row fails.
  for (const auto& c : cases) EXPECT_EQ(ReadNumber(c.text, {}), c.value) << '"' << c.text << '"';
}

TEST(ReadNumber, EachRuleLetsInOnlyWhatItNames) {
  NumberRules spaces_before;
  spaces_before.blanks = Blanks::kSpacesBefore;
  NumberRules around;
  around.blanks = Blanks::kAround;
  // A sign needs digits after it and may come only once, so "-" and "--1" are refused.
  NumberRules signed_number;
  signed_number.sign = true;
  NumberRules hex;
  // The sign rule is on as well, so "-$5" and "$-5" prove that a sign and the dollar form don't
  // combine, even when both are allowed. The "12.5" row borrows these rules to show that a
  // fraction needs its own.
  hex.dollar_hex = true;
  hex.sign = true;
  // The fraction is checked, then dropped without rounding: 12.75 gives 12, but 12.7x is refused.
  NumberRules fraction;
  fraction.fraction = true;
  // Leading zeros count towards the limit: "0001" has four digits and is refused, though its value
  // is 1.
  NumberRules three_digits;
  three_digits.most_digits = 3;
  const struct {
    const char* rule;
    const NumberRules& rules;
    // A std::string, because one row holds a NUL: its explicit length of 6 keeps the final \x00,
    // which a C string would lose.
    std::string text;
    std::optional<std::int64_t> value;
  } cases[] = {
      {"spaces before", spaces_before, " \t 12", 12},
      {"spaces before", spaces_before, "12 ", std::nullopt},
      {"spaces before", spaces_before,
       "\x01"
       "12",
       std::nullopt},
      {"around", around, std::string("\x01 12\r\x00", 6), 12},
      {"around", around, " 1 2 ", std::nullopt},
      {"around", around, "   ", std::nullopt},
      {"sign", signed_number, "-12", -12},
      {"sign", signed_number, "+12", 12},
      {"sign", signed_number, "-", std::nullopt},
      {"sign", signed_number, "--1", std::nullopt},
      {"sign", signed_number, "-9223372036854775807", -INT64_MAX},
      {"hex", hex, "$1f", 31},
      {"hex", hex, "$7FFFFFFF", 0x7fffffff},
      {"hex", hex, "$", std::nullopt},
      {"hex", hex, "$g", std::nullopt},
      {"hex", hex, "-$5", std::nullopt},
      {"hex", hex, "$-5", std::nullopt},
      {"hex", hex, "1f", std::nullopt},
      {"fraction", fraction, "12.75", 12},
      {"fraction", fraction, "12.", 12},
      {"fraction", fraction, ".5", std::nullopt},
      {"fraction", fraction, "12.7x", std::nullopt},
      {"fraction", fraction, "12.7.5", std::nullopt},
      {"fraction", hex, "12.5", std::nullopt},
      {"most digits", three_digits, "999", 999},
      {"most digits", three_digits, "0001", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadNumber(c.text, c.rules), c.value) << c.rule << ": \"" << c.text << '"';
  }
}

// The range holds at both ends, also when it lies far from 0: a number is
// never cut short because the range is narrow.
TEST(ReadNumber, KeepsToTheRangeAtBothEnds) {
  // Both ends belong to the range: 1 and 4 are read, while 0 and 5 are refused, not moved to the
  // nearest end.
  NumberRules port;
  port.min = 1;
  port.max = 4;
  NumberRules int32;
  int32.min = INT32_MIN;
  int32.max = INT32_MAX;
  // Without the sign rule the negative rows would be refused for their minus, and the lower end
  // would go untested.
  int32.sign = true;
  const struct {
    const NumberRules& rules;
    const char* text;
    std::optional<std::int64_t> value;
  } cases[] = {
      {port, "0", std::nullopt},
      {port, "1", 1},
      {port, "4", 4},
      {port, "5", std::nullopt},
      {int32, "2147483647", INT32_MAX},
      {int32, "2147483648", std::nullopt},
      {int32, "-2147483648", INT32_MIN},
      {int32, "-2147483649", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadNumber(c.text, c.rules), c.value)
        << '"' << c.text << "\" in " << c.rules.min << " to " << c.rules.max;
  }
}

}  // namespace
}  // namespace kerblo
