// The one reader of whole numbers written as text: the command line's, the
// door files' and the line names' numbers, each read by its own rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace kerblo {

// What may stand around and in a number besides its decimal digits.
struct NumberRules {
  enum class Blanks {
    kNone,          // the text is the number and nothing else
    kSpacesBefore,  // spaces and tabs before it
    kAround,        // any bytes 0 to 32 before and after it
  };
  std::int64_t min = std::numeric_limits<std::int64_t>::min();
  std::int64_t max = std::numeric_limits<std::int64_t>::max();
  Blanks blanks = Blanks::kNone;
  bool sign = false;            // a "+" or "-" may lead
  bool dollar_hex = false;      // "$" and hexadecimal digits, as DOOR.SYS may write a number
  bool fraction = false;        // digits after a "." may follow and are dropped
  std::size_t most_digits = 0;  // more digits than this are no number; 0: no limit
};

// The number text holds by rules, or nothing when it does not read so or lies
// outside rules.min to rules.max.
std::optional<std::int64_t> ReadNumber(std::string_view text, const NumberRules& rules);

}  // namespace kerblo
