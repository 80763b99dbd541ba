// Addresses read and written.
#include "league/ftn_address.h"

#include <charconv>
#include <cstdio>

namespace kerblo::league {
namespace {

// A number from min to 32767 that is the whole of text.
std::optional<std::uint16_t> Part(std::string_view text, int min) {
  int value = 0;
  // from_chars skips no spaces and accepts no plus sign. A number too large for int sets ec, and
  // an end before the end of the text shows trailing characters, as in "10x".
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // One spelling per number: no leading zeros, as the mailer writes them.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < min ||
      value > 32767 || (text.size() > 1 && text.front() == '0')) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

}  // namespace

std::optional<FtnAddress> ParseFtnAddress(std::string_view text) {
  // The domain has to go first so that the point is at the end: "1:1/101.0@fidonet" becomes
  // "1:1/101.0", then "1:1/101". Any other point stays in the node and makes Part fail.
  if (const std::size_t at = text.find('@'); at != std::string_view::npos) {
    text = text.substr(0, at);
  }
  if (text.ends_with(".0")) text.remove_suffix(2);
  const std::size_t colon = text.find(':');
  const std::size_t slash = text.find('/');
  // A slash before the colon would make the net's length below wrap around.
  if (colon == std::string_view::npos || slash == std::string_view::npos || slash < colon) {
    return std::nullopt;
  }
  const auto zone = Part(text.substr(0, colon), 1);
  const auto net = Part(text.substr(colon + 1, slash - colon - 1), 1);
  const auto node = Part(text.substr(slash + 1), 0);
  if (!zone || !net || !node) return std::nullopt;
  return FtnAddress{*zone, *net, *node};
}

std::string AddressText(const FtnAddress& address) {
  return std::to_string(address.Zone) + ":" + std::to_string(address.Net) + "/" +
         std::to_string(address.Node);
}

// Dashes replace the colon and slash, since a slash would split the file name into directories.
std::string AddressFileText(const FtnAddress& address) {
  return std::to_string(address.Zone) + "-" + std::to_string(address.Net) + "-" +
         std::to_string(address.Node);
}

std::string OutboundBaseName(const FtnAddress& address) {
  // Two 16-bit values need at most eight hex digits plus the terminator. The zone is not included,
  // so 1:1/101 and 2:1/101 give the same name.
  char name[16];
  std::snprintf(name, sizeof name, "%04x%04x", static_cast<unsigned>(address.Net),
                static_cast<unsigned>(address.Node));
  return name;
}

}  // namespace kerblo::league
