// Keys from libsodium's random source; the signatures' HMAC-SHA-256 from
// OpenSSL's libcrypto, whose SHA-256 uses the processor's SHA instructions
// where it has them: a hub signs every member's copy of the whole league's
// standings, megabytes each.
#include "league/league_key.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <sodium.h>

#include <cstdlib>

namespace kerblo::league {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Hex(const std::uint8_t* bytes, std::size_t count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(count * 2);
  for (std::size_t i = 0; i < count; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

void EnsureSodium() {
  // sodium_init is safe to call again; it fails only without a random source.
  if (sodium_init() < 0) std::abort();
}

}  // namespace

std::optional<LeagueKey> ParseKeyHex(std::string_view text) {
  LeagueKey key{};
  if (text.size() != key.size() * 2) return std::nullopt;
  for (std::size_t i = 0; i < key.size(); ++i) {
    const int high = HexValue(text[2 * i]);
    const int low = HexValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    key[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return key;
}

std::string KeyHex(const LeagueKey& key) { return Hex(key.data(), key.size()); }

LeagueKey NewLeagueKey() {
  EnsureSodium();
  LeagueKey key{};
  randombytes_buf(key.data(), key.size());
  return key;
}

std::string SignatureHexOfParts(const LeagueKey& key,
                                std::initializer_list<std::string_view> parts) {
  // The MAC's implementation is fetched once; a context is made for each use.
  static EVP_MAC* const hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  EVP_MAC_CTX* context = hmac != nullptr ? EVP_MAC_CTX_new(hmac) : nullptr;
  char digest[] = "SHA256";
  const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("digest", digest, 0),
                               OSSL_PARAM_construct_end()};
  std::array<std::uint8_t, EVP_MAX_MD_SIZE> mac{};
  std::size_t length = 0;
  bool ok = context != nullptr && EVP_MAC_init(context, key.data(), key.size(), params) == 1;
  for (const std::string_view part : parts) {
    ok = ok && EVP_MAC_update(context, reinterpret_cast<const unsigned char*>(part.data()),
                              part.size()) == 1;
  }
  ok = ok && EVP_MAC_final(context, mac.data(), &length, mac.size()) == 1 && length == 32;
  EVP_MAC_CTX_free(context);
  if (!ok) std::abort();  // only without memory: nothing can be signed at all
  return Hex(mac.data(), length);
}

std::string SignatureHex(const LeagueKey& key, std::string_view body) {
  return SignatureHexOfParts(key, {body});
}

bool SignatureMatches(const LeagueKey& key, std::string_view body, std::string_view hex) {
  if (hex.size() != 64) return false;
  EnsureSodium();
  const std::string wanted = SignatureHex(key, body);
  return sodium_memcmp(wanted.data(), hex.data(), wanted.size()) == 0;
}

std::optional<SignedText> SplitSignedText(std::string_view text) {
  if (!text.ends_with('\n')) return std::nullopt;
  const std::string_view without_end = text.substr(0, text.size() - 1);
  const std::size_t start = without_end.rfind('\n');
  const std::size_t line_start = start == std::string_view::npos ? 0 : start + 1;
  const std::string_view line = without_end.substr(line_start);
  if (!line.starts_with("sig: ")) return std::nullopt;
  return SignedText{text.substr(0, line_start), line.substr(5)};
}

}  // namespace kerblo::league
