// NumberText, MinutesText, PadText and friends.
#include "terminal/text_util.h"

#include <cstdio>

namespace kerblo {

std::string NumberText(std::int32_t n) {
  const std::string plain = std::to_string(n);
  const bool negative = n < 0;
  const std::string digits = negative ? plain.substr(1) : plain;
  std::string grouped;
  const std::size_t first = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
  grouped = digits.substr(0, first);
  for (std::size_t i = first; i < digits.size(); i += 3) grouped += "," + digits.substr(i, 3);
  return negative ? "-" + grouped : grouped;
}

std::string MinutesText(std::int32_t seconds) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", static_cast<double>(seconds) / 60.0);
  return buffer;
}

std::string PadText(std::string_view text, std::uint8_t width) {
  if (text.size() >= width) return std::string(text.substr(0, width));
  return std::string(text) + std::string(width - text.size(), ' ');
}

std::string CutText(std::string_view text, std::size_t max) {
  return std::string(text.substr(0, std::min(text.size(), max)));
}

char UpperCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperCase(c);
  return out;
}

}  // namespace kerblo
