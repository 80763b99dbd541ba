// The caller's window, as a telnet client reports it (columns and rows).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kerblo {

// 0 in a dimension means the client does not know it.
struct WindowSize {
  std::uint16_t columns = 0;
  std::uint16_t rows = 0;
  friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

// A window written "COLUMNSxROWS" ("132x43"), each 1 to 9999; nothing for any
// other text.
std::optional<WindowSize> ParseWindowSize(std::string_view text);

// A caller's line whose client reports its window (telnet's NAWS, rlogin's
// window-size message), read by whoever reads the line.
class WindowReport {
 public:
  virtual ~WindowReport() = default;
  // Waits at most limit for the client's first report, when the line asked
  // for one; the window reported, or nullopt when none came in time (the
  // client refused or hung up, or nothing was asked).
  virtual std::optional<WindowSize> WaitForWindowSize(std::chrono::milliseconds limit) = 0;
};

}  // namespace kerblo
