// The league's keys and signatures: every packet and standings file is signed
// with HMAC-SHA-256 under the key the hub and one board share.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace kerblo::league {

using LeagueKey = std::array<std::uint8_t, 32>;

// 64 hex digits (either case); nullopt for anything else.
std::optional<LeagueKey> ParseKeyHex(std::string_view text);
// 64 lowercase hex digits.
std::string KeyHex(const LeagueKey& key);
// A key from the system's random source.
LeagueKey NewLeagueKey();

// The signature of body under key, as 64 lowercase hex digits.
std::string SignatureHex(const LeagueKey& key, std::string_view body);
// The signature of the parts' bytes one after another, as of their whole.
std::string SignatureHexOfParts(const LeagueKey& key,
                                std::initializer_list<std::string_view> parts);
// True when hex is body's signature under key (compared in constant time).
bool SignatureMatches(const LeagueKey& key, std::string_view body, std::string_view hex);

// The text of a signed file: everything before its last line, which must be
// "sig: " and the signature, followed by a line end.
struct SignedText {
  std::string_view Body;
  std::string_view Signature;
};
std::optional<SignedText> SplitSignedText(std::string_view text);

}  // namespace kerblo::league
