// Reading a whole number by the rules of the text it stands in.
#include "terminal/number_reader.h"

namespace kerblo {
namespace {

bool IsBlank(char c, NumberRules::Blanks blanks) {
  switch (blanks) {
    case NumberRules::Blanks::kNone:
      return false;
    case NumberRules::Blanks::kSpacesBefore:
      return c == ' ' || c == '\t';
    case NumberRules::Blanks::kAround:
      // Without the cast, bytes from 128 up would be negative where char is signed and pass as
      // blanks.
      return static_cast<unsigned char>(c) <= 32;
  }
  return false;
}

int DigitValue(char c, int base) {
  // 16 is below neither base, so a character that matches no case gives -1, as "a" does in base
  // 10.
  int value = 16;
  if (c >= '0' && c <= '9') value = c - '0';
  if (base == 16 && c >= 'a' && c <= 'f') value = c - 'a' + 10;
  if (base == 16 && c >= 'A' && c <= 'F') value = c - 'A' + 10;
  return value < base ? value : -1;
}

}  // namespace

std::optional<std::int64_t> ReadNumber(std::string_view text, const NumberRules& rules) {
  constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
  while (!text.empty() && IsBlank(text.front(), rules.blanks)) text.remove_prefix(1);
  if (rules.blanks == NumberRules::Blanks::kAround) {
    while (!text.empty() && IsBlank(text.back(), rules.blanks)) text.remove_suffix(1);
  }
  bool negative = false;
  int base = 10;
  // "$" and a sign exclude each other: "$-5" and "-$5" both end with no digits and give nothing.
  if (rules.dollar_hex && !text.empty() && text.front() == '$') {
    base = 16;
    text.remove_prefix(1);
  } else if (rules.sign && !text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  std::int64_t magnitude = 0;
  std::size_t digits = 0;
  bool too_large = false;
  for (; digits < text.size(); ++digits) {
    const int digit = DigitValue(text[digits], base);
    if (digit < 0) break;
    // Tested before multiplying, since signed overflow is undefined. In base 10,
    // 922337203685477580 may still take a 7, but not an 8. The loop runs on afterwards so that
    // digits counts the whole number.
    if (magnitude > (kLargest - digit) / base) too_large = true;
    if (!too_large) magnitude = magnitude * base + digit;
  }
  // Leading zeros count as digits: "007" is refused when most_digits is 2.
  if (digits == 0 || (rules.most_digits != 0 && digits > rules.most_digits)) return std::nullopt;
  std::string_view rest = text.substr(digits);
  // "12.75" and "12." both give 12, but ".5" was already refused for having no digit before the
  // point.
  if (rules.fraction && base == 10 && !rest.empty() && rest.front() == '.') {
    rest.remove_prefix(1);
    while (!rest.empty() && DigitValue(rest.front(), 10) >= 0) rest.remove_prefix(1);
  }
  // A number beyond 64 bits lies outside every range.
  if (!rest.empty() || too_large) return std::nullopt;
  // magnitude never exceeds kLargest, so negating it cannot overflow.
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value < rules.min || value > rules.max) return std::nullopt;
  return value;
}

}  // namespace kerblo
