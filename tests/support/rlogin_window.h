// An rlogin client's window-size message as the client sends it in its data:
// 0xFF 0xFF 's' 's', then rows, columns and the two pixel sizes, each two
// bytes, high byte first.
#pragma once

#include <cstdint>
#include <string>

namespace kerblo::testing {

inline std::string RloginWindowMessage(std::uint16_t rows, std::uint16_t columns,
                                       std::uint16_t x_pixels = 0, std::uint16_t y_pixels = 0) {
  std::string message = "\xff\xffss";
  for (const std::uint16_t n : {rows, columns, x_pixels, y_pixels}) {
    message += static_cast<char>(n >> 8);
    message += static_cast<char>(n & 0xff);
  }
  return message;
}

}  // namespace kerblo::testing
