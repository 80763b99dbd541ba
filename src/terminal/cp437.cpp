// The 256 PC glyphs and the conversions between CP437 and UTF-8.
#include "terminal/cp437.h"

#include <array>

namespace kerblo {
namespace {

// Index = CP437 byte. Entries for the kept controls hold the control itself.
constexpr std::array<std::string_view, 256> kGlyphs = {
    " ", "☺", "☻",  "♥", "♦", "♣", "♠", "\a", "\b", "\t", "\n", "♂",    "♀",  "\r", "♫", "☼",
    "►", "◄", "↕",  "‼", "¶", "§", "▬", "↨",  "↑",  "↓",  "→",  "\x1b", "∟",  "↔",  "▲", "▼",
    " ", "!", "\"", "#", "$", "%", "&", "'",  "(",  ")",  "*",  "+",    ",",  "-",  ".", "/",
    "0", "1", "2",  "3", "4", "5", "6", "7",  "8",  "9",  ":",  ";",    "<",  "=",  ">", "?",
    "@", "A", "B",  "C", "D", "E", "F", "G",  "H",  "I",  "J",  "K",    "L",  "M",  "N", "O",
    "P", "Q", "R",  "S", "T", "U", "V", "W",  "X",  "Y",  "Z",  "[",    "\\", "]",  "^", "_",
    "`", "a", "b",  "c", "d", "e", "f", "g",  "h",  "i",  "j",  "k",    "l",  "m",  "n", "o",
    "p", "q", "r",  "s", "t", "u", "v", "w",  "x",  "y",  "z",  "{",    "|",  "}",  "~", "⌂",
    "Ç", "ü", "é",  "â", "ä", "à", "å", "ç",  "ê",  "ë",  "è",  "ï",    "î",  "ì",  "Ä", "Å",
    "É", "æ", "Æ",  "ô", "ö", "ò", "û", "ù",  "ÿ",  "Ö",  "Ü",  "¢",    "£",  "¥",  "₧", "ƒ",
    "á", "í", "ó",  "ú", "ñ", "Ñ", "ª", "º",  "¿",  "⌐",  "¬",  "½",    "¼",  "¡",  "«", "»",
    "░", "▒", "▓",  "│", "┤", "╡", "╢", "╖",  "╕",  "╣",  "║",  "╗",    "╝",  "╜",  "╛", "┐",
    "└", "┴", "┬",  "├", "─", "┼", "╞", "╟",  "╚",  "╔",  "╩",  "╦",    "╠",  "═",  "╬", "╧",
    "╨", "╤", "╥",  "╙", "╘", "╒", "╓", "╫",  "╪",  "┘",  "┌",  "█",    "▄",  "▌",  "▐", "▀",
    "α", "ß", "Γ",  "π", "Σ", "σ", "µ", "τ",  "Φ",  "Θ",  "Ω",  "δ",    "∞",  "φ",  "ε", "∩",
    "≡", "±", "≥",  "≤", "⌠", "⌡", "÷", "≈",  "°",  "∙",  "·",  "√",    "ⁿ",  "²",  "■", "\u00a0",
};

// Decodes one UTF-8 sequence at text[i], advancing i; malformed bytes yield U+FFFD.
char32_t NextCodePoint(std::string_view text, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(text[i++]);
  if (lead < 0x80) return lead;
  // The lead byte tells how many continuation bytes follow. A stray continuation byte (0x80 to
  // 0xBF) gives -1 and is used up alone, so a caller's loop still moves on.
  int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
  if (extra < 0) return 0xFFFD;
  // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for one, two or three extra bytes.
  // "═" is E2 95 90: 2, then 0x95, then 0x2550.
  char32_t cp = lead & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    if (i >= text.size()) return 0xFFFD;
    const auto next = static_cast<unsigned char>(text[i]);
    // The byte that breaks the sequence is not consumed; the next call starts on it, so an
    // ordinary character after a cut-off sequence is kept.
    if ((next & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (next & 0x3F);
    ++i;
  }
  return cp;
}

char32_t FirstCodePoint(std::string_view glyph) {
  std::size_t i = 0;
  return NextCodePoint(glyph, i);
}

}  // namespace

// The view points into the static table, so it stays valid for the whole run; a byte cannot index
// past its 256 entries.
std::string_view Cp437Glyph(std::uint8_t byte) { return kGlyphs[byte]; }

std::string Cp437ToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size() * 2);
  // Without the cast a signed char such as 0xCD would index below the table. Byte 0 comes out as a
  // space.
  for (char c : cp437) out += kGlyphs[static_cast<unsigned char>(c)];
  return out;
}

std::string Cp437FromUtf8(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const char32_t cp = NextCodePoint(utf8, i);
    // ASCII, controls and ESC included, is copied without a table search.
    if (cp < 0x80) {
      out += static_cast<char>(cp);
      continue;
    }
    char found = '?';
    // The search starts at 127, not 128, because "⌂" sits there. '?' doubles as the mark for "not
    // found", which is unambiguous since no byte searched here equals it.
    for (int b = 127; b < 256; ++b) {
      if (FirstCodePoint(kGlyphs[b]) == cp) {
        found = static_cast<char>(b);
        break;
      }
    }
    if (found == '?') {
      for (int b = 1; b < 32; ++b) {
        // One-byte entries are the kept controls and are passed over. "♥" becomes byte 3, while
        // "♪" has no entry and stays '?'.
        if (kGlyphs[b].size() > 1 && FirstCodePoint(kGlyphs[b]) == cp) found = static_cast<char>(b);
      }
    }
    out += found;
  }
  return out;
}

}  // namespace kerblo
