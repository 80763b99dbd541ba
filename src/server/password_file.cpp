// The password file's lines and libsodium's password hashing.
#include "server/password_file.h"

#include <sodium.h>

#include <utility>

#include "platform/game_text_file.h"

namespace kerblo {
namespace {

// A game text file's failure as the password file's, the file named for the log.
Outcome InPasswordFile(Outcome failed) {
  failed.Why = std::string(kPasswordFileName) + ": " + failed.Why;
  return failed;
}

}  // namespace

// Names match byte for byte, case included, and the first matching line wins. A line "Ann", tab,
// nothing more gives an empty hash, not nullopt, so Ann still counts as taken.
std::optional<std::string> FindPasswordHash(std::string_view contents, std::string_view name) {
  while (!contents.empty()) {
    const std::size_t end = contents.find('\n');
    std::string_view line = contents.substr(0, end);
    // A last line without a line end leaves end at npos, where end + 1 would wrap to 0, remove
    // nothing and loop forever.
    contents.remove_prefix(end == std::string_view::npos ? contents.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::size_t tab = line.find('\t');
    if (tab != std::string_view::npos && line.substr(0, tab) == name) {
      return std::string(line.substr(tab + 1));
    }
  }
  return std::nullopt;
}

// The name must hold no tab, since FindPasswordHash ends the name at the first one.
std::string PasswordLine(std::string_view name, std::string_view hash) {
  return std::string(name) + "\t" + std::string(hash) + "\n";
}

// A nullopt hash means "no such name" only when the outcome is Ok; after a failed read it says
// nothing.
PasswordLookup LookUpPassword(const std::string& path, std::size_t max, std::string_view name) {
  std::string text;
  if (Outcome read = ReadGameTextFile(path, max, text); !read.Ok()) {
    return PasswordLookup{std::nullopt, InPasswordFile(std::move(read))};
  }
  return PasswordLookup{FindPasswordHash(text, name), {}};
}

PasswordClaim ClaimPassword(const std::string& path, const std::string& name,
                            const std::string& hash) {
  bool appended = false;
  // The condition looks at the text the append hands it, not at an earlier lookup, so a name that
  // already has a line keeps its first hash.
  Outcome append = AppendGameTextLine(
      path, PasswordLine(name, hash),
      [&name](const std::string& now) { return !FindPasswordHash(now, name).has_value(); },
      appended);
  if (!append.Ok()) return PasswordClaim{false, InPasswordFile(std::move(append))};
  // Not appended: the name was taken by then.
  return PasswordClaim{appended, {}};
}

std::string HashPassword(std::string_view password) {
  // sodium_init gives 1 when it has already run, so only a negative result is a failure.
  if (sodium_init() < 0) return {};
  char hash[crypto_pwhash_STRBYTES] = {};
  // crypto_pwhash_str's algorithm is Argon2id (the hash says so: "$argon2id$").
  if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    return {};
  }
  return hash;
}

bool PasswordMatches(std::string_view hash, std::string_view password) {
  // crypto_pwhash_STRBYTES counts the closing zero, so a hash of that many characters is already
  // too long.
  if (sodium_init() < 0 || hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
  // A string_view need not end in a zero, which the verify call relies on.
  const std::string stored(hash);
  return crypto_pwhash_str_verify(stored.c_str(), password.data(), password.size()) == 0;
}

}  // namespace kerblo
