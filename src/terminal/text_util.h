// Small text helpers every screen, status line and bulletin uses.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kerblo {

// Texts are at most 255 characters.
inline constexpr std::size_t kMaxText = 255;

// A 32-bit number as decimal text with "," between groups of three digits.
std::string NumberText(std::int32_t n);
// Seconds as minutes with exactly one decimal, to the nearest tenth ("1.5").
std::string MinutesText(std::int32_t seconds);
// The text cut to width characters, or padded with spaces to exactly width.
std::string PadText(std::string_view text, std::uint8_t width);
// Upper-cases a to z only.
char UpperCase(char c);
// The text without the spaces and tabs before it and the spaces, tabs and CR
// after it: a value of a "key = value" line or a header, whatever its line end.
std::string_view TrimBlanks(std::string_view text);

// A line of a settings file of "name = value" lines, blanks trimmed.
struct SettingLine {
  int number = 0;          // 1 for the text's first line
  std::string_view line;   // the whole line
  std::string_view name;   // before the first '='
  std::string_view value;  // after it
  bool has_equals = false;
};
// Calls take for each line of text that is neither blank nor a comment ('#'
// first), in order, while it returns true; false when take stopped it.
bool ForEachSettingLine(std::string_view text, const std::function<bool(const SettingLine&)>& take);

}  // namespace kerblo
