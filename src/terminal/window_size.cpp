// A window's size from its text form.
#include "terminal/window_size.h"

#include "terminal/number_reader.h"

namespace kerblo {

// Splits the text at its first lowercase 'x' and reads both sides under one set of bounds; either
// side failing gives nullopt.
std::optional<WindowSize> ParseWindowSize(std::string_view text) {
  const std::size_t x = text.find('x');
  // Without this return, npos + 1 wraps to 0 and "80" would be read as both columns and rows.
  if (x == std::string_view::npos) return std::nullopt;
  const NumberRules rules{.min = 1, .max = 9999};
  const std::optional<std::int64_t> columns = ReadNumber(text.substr(0, x), rules);
  const std::optional<std::int64_t> rows = ReadNumber(text.substr(x + 1), rules);
  if (!columns || !rows) return std::nullopt;
  // The 9999 maximum fits 16 bits, so neither cast loses anything.
  return WindowSize{static_cast<std::uint16_t>(*columns), static_cast<std::uint16_t>(*rows)};
}

}  // namespace kerblo
