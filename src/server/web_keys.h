// What a web player types, as the page sends it (UTF-8), turned into the
// door's code page 437: ASCII as it is, a character of the PC's upper half as
// its byte, and any other character dropped whole, so that no part of it
// arrives as a stray key. A character cut between two messages is joined.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kerblo {

class Utf8KeyDecoder {
 public:
  // The CP437 bytes for utf8; an unfinished character waits for the next call.
  std::string Feed(std::string_view utf8);

 private:
  std::uint32_t code_ = 0;
  int needed_ = 0;  // continuation bytes still to come
  int length_ = 0;  // of the character being read
};

}  // namespace kerblo
