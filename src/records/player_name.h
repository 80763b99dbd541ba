// The rules of a player's name, for every program that takes one: a typed
// name tidied (words capitalised, blanks squeezed), and the record's length.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "records/record_codec.h"

namespace kerblo {

// How many characters of a typed name are looked at: a record name's.
inline constexpr std::size_t kNameLength = kMaxUserName;

// The first 30 characters of text split into words at spaces (byte 32 only),
// each word's first letter upper case and the rest lower case (only a-z and A-Z
// change), joined by single spaces. Empty when the text holds no word.
std::string CapitalizeName(std::string_view text);

}  // namespace kerblo
