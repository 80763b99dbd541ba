// The decoder of the web player's keys.
#include "server/web_keys.h"

#include <map>

#include "terminal/cp437.h"

namespace kerblo {
namespace {

// The code points of the bytes 128 to 255 on a PC's screen.
const std::map<std::uint32_t, char>& UpperHalf() {
  static const std::map<std::uint32_t, char> table = [] {
    std::map<std::uint32_t, char> out;
    for (int byte = 128; byte < 256; ++byte) {
      const std::string_view glyph = Cp437Glyph(static_cast<std::uint8_t>(byte));
      std::uint32_t code = 0;
      // Each glyph is one character of two or three bytes.
      const auto first = static_cast<std::uint8_t>(glyph[0]);
      code = glyph.size() == 2 ? first & 0x1Fu : first & 0x0Fu;
      for (std::size_t i = 1; i < glyph.size(); ++i) {
        code = (code << 6) | (static_cast<std::uint8_t>(glyph[i]) & 0x3Fu);
      }
      out.emplace(code, static_cast<char>(byte));
    }
    return out;
  }();
  return table;
}

}  // namespace

std::string Utf8KeyDecoder::Feed(std::string_view utf8) {
  std::string out;
  for (const char ch : utf8) {
    const auto c = static_cast<std::uint8_t>(ch);
    if (needed_ > 0) {
      if ((c & 0xC0) == 0x80) {
        code_ = (code_ << 6) | (c & 0x3Fu);
        if (--needed_ == 0) {
          const bool shortest = (length_ == 2 && code_ >= 0x80) ||
                                (length_ == 3 && code_ >= 0x800) ||
                                (length_ == 4 && code_ >= 0x10000);
          const auto found = UpperHalf().find(code_);
          if (shortest && found != UpperHalf().end()) out += found->second;
        }
        continue;
      }
      needed_ = 0;  // a character cut short is dropped; this byte starts afresh
    }
    if (c < 0x80) {
      out += ch;
    } else if ((c & 0xE0) == 0xC0) {
      code_ = c & 0x1Fu, needed_ = 1, length_ = 2;
    } else if ((c & 0xF0) == 0xE0) {
      code_ = c & 0x0Fu, needed_ = 2, length_ = 3;
    } else if ((c & 0xF8) == 0xF0) {
      code_ = c & 0x07u, needed_ = 3, length_ = 4;
    }
    // A stray continuation byte or an invalid lead byte is dropped.
  }
  return out;
}

}  // namespace kerblo
