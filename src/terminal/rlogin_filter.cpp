// RloginWindowFilter: the window-size messages found byte by byte.
#include "terminal/rlogin_filter.h"

#include <cstdint>

namespace kerblo {
namespace {

constexpr std::string_view kWindowMagic = "\xff\xff\x73\x73";

std::uint16_t Number(const std::string& bytes, std::size_t at) {
  const auto high = static_cast<std::uint8_t>(bytes[at]);
  const auto low = static_cast<std::uint8_t>(bytes[at + 1]);
  return static_cast<std::uint16_t>((high << 8) | low);
}

}  // namespace

std::string RloginWindowFilter::Filter(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    held_ += c;
    // Keep only what may still grow into a message; the rest is the caller's.
    for (;;) {
      const std::size_t compare =
          held_.size() < kWindowMagic.size() ? held_.size() : kWindowMagic.size();
      if (held_.compare(0, compare, kWindowMagic, 0, compare) == 0) break;
      out += held_.front();
      held_.erase(0, 1);
      if (held_.empty()) break;
    }
    if (held_.size() == kMessageBytes) {
      const std::size_t sizes = kWindowMagic.size();
      window_ = WindowSize{.columns = Number(held_, sizes + 2), .rows = Number(held_, sizes)};
      held_.clear();
    }
  }
  return out;
}

}  // namespace kerblo
