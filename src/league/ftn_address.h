// A FidoNet-technology address, zone:net/node, as the league names its systems
// and as the mailer's outbound names its flow files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kerblo::league {

struct FtnAddress {
  std::uint16_t Zone = 0;
  std::uint16_t Net = 0;
  std::uint16_t Node = 0;
  bool operator==(const FtnAddress&) const = default;
  auto operator<=>(const FtnAddress&) const = default;
};

// "1:1/101"; a point of 0 (".0") and a domain ("@fidonet"), as the mailer
// reports a remote system, are taken too. Zones and nets from 1 to 32767,
// nodes from 0 to 32767.
std::optional<FtnAddress> ParseFtnAddress(std::string_view text);
// "1:1/101".
std::string AddressText(const FtnAddress& address);
// "1-1-101": the address in a file name.
std::string AddressFileText(const FtnAddress& address);
// The outbound's name of the node's files without the extension: net and node
// as eight hex digits ("00010065").
std::string OutboundBaseName(const FtnAddress& address);

}  // namespace kerblo::league
