// Small text helpers every screen, status line and bulletin uses.
#pragma once

#include <cstdint>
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

}  // namespace kerblo
