// KERBLO.PWD: the telnet players' names and the Argon2id hashes of their
// passwords, one line a player ("name", a tab, the hash). A password itself is
// never stored.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kerblo {

inline constexpr std::string_view kPasswordFileName = "KERBLO.PWD";

// The hash stored for name in the file's text, if the name has a line.
std::optional<std::string> FindPasswordHash(std::string_view contents, std::string_view name);
// The line that claims name with hash, its line end included.
std::string PasswordLine(std::string_view name, std::string_view hash);

// libsodium's crypto_pwhash_str (Argon2id) at its interactive limits; empty
// when it could not (memory).
std::string HashPassword(std::string_view password);
bool PasswordMatches(std::string_view hash, std::string_view password);

}  // namespace kerblo
