// Tidying a typed player name: words capitalised, blanks squeezed, 30 at most.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kerblo {

// How many characters of a typed name are looked at.
inline constexpr std::size_t kNameLength = 30;

// The first 30 characters of text split into words at spaces (byte 32 only),
// each word's first letter upper case and the rest lower case (only a-z and A-Z
// change), joined by single spaces. Empty when the text holds no word.
std::string CapitalizeName(std::string_view text);

}  // namespace kerblo
