// The whole numbers of the league's files, as their text lines write them.
#pragma once

#include <charconv>
#include <optional>
#include <string_view>

namespace kerblo::league {

// The decimal digits of a T (a "-" first for a signed one) and nothing else.
template <typename T>
std::optional<T> WholeNumber(std::string_view text) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The same with one spelling for each number (no leading zero, no "-0"), for
// the signed lines of a packet, whose bytes must be the ones signed.
template <typename T>
std::optional<T> CanonicalWholeNumber(std::string_view text) {
  if (text.size() > 1 && text[0] == '0') return std::nullopt;
  if (text.starts_with('-') && (text.size() == 1 || text[1] == '0')) return std::nullopt;
  return WholeNumber<T>(text);
}

}  // namespace kerblo::league
