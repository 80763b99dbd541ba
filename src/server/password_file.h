// KERBLO.PWD: the telnet players' names and the Argon2id hashes of their
// passwords, one line a player ("name", a tab, the hash). A password itself is
// never stored.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/outcome.h"

namespace kerblo {

inline constexpr std::string_view kPasswordFileName = "KERBLO.PWD";

// What the password file says of a name.
struct PasswordLookup {
  std::optional<std::string> hash;  // the stored hash, when the name has one
  // The file could not be read: its DOS error number, and for the log the
  // file's name and why.
  Outcome outcome;
};
// What became of a claim of a name.
struct PasswordClaim {
  bool stored = false;  // not stored, with a good outcome: the name was taken
  // The file could not be used: as a lookup's.
  Outcome outcome;
};

// The hash stored for name in the file's text, if the name has a line.
std::optional<std::string> FindPasswordHash(std::string_view contents, std::string_view name);
// The line that claims name with hash, its line end included.
std::string PasswordLine(std::string_view name, std::string_view hash);

// name's hash in the password file at path, reading at most max bytes of it.
PasswordLookup LookUpPassword(const std::string& path, std::size_t max, std::string_view name);
// Appends name's line with hash to the password file at path, unless the name
// has a line by then; a failure leaves the file as it was.
PasswordClaim ClaimPassword(const std::string& path, const std::string& name,
                            const std::string& hash);

// libsodium's crypto_pwhash_str (Argon2id) at its interactive limits; empty
// when it could not (memory).
std::string HashPassword(std::string_view password);
bool PasswordMatches(std::string_view hash, std::string_view password);

}  // namespace kerblo
