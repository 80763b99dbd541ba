// Code page 437, the character set of the caller's terminal and of every data file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kerblo {

// The UTF-8 glyph a PC screen shows for a byte. The controls BEL, BS, TAB, LF, CR
// and ESC map to themselves so that terminals still obey them.
std::string_view Cp437Glyph(std::uint8_t byte);

// Translates CP437 bytes into UTF-8 glyphs (controls kept, as above).
std::string Cp437ToUtf8(std::string_view cp437);

// Translates UTF-8 text into CP437 bytes; characters CP437 lacks become '?'.
// Lets the program's own texts be written with their real glyphs ("═").
std::string Cp437FromUtf8(std::string_view utf8);

}  // namespace kerblo
