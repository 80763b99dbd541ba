// The rlogin client's window-size messages (FF FF 's' 's' and the window as
// four 16-bit numbers), which the client sends in the caller's byte stream:
// taken out of what the door reads as keys, and the last window kept.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/window_size.h"

namespace kerblo {

// The control byte a server sends as TCP urgent data to ask an rlogin client
// for its window: the client answers with a window-size message, and sends one
// again whenever its window changes.
inline constexpr char kRloginWindowRequest = '\x80';

class RloginWindowFilter {
 public:
  // The magic, then rows, columns, x and y pixels, each high byte first.
  static constexpr std::size_t kMessageBytes = 12;

  // The caller's bytes of bytes, window-size messages taken out even when cut
  // across calls; a byte that may begin one is held until the next call shows
  // whether it does.
  std::string Filter(std::string_view bytes);

  // The window the last whole message reported; nullopt before the first.
  const std::optional<WindowSize>& Window() const { return window_; }

 private:
  std::string held_;  // the start of what may be a message
  std::optional<WindowSize> window_;
};

}  // namespace kerblo
