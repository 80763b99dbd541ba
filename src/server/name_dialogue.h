// The questions a caller who comes straight in answers before the door: a name,
// tidied and confirmed as the launcher does it, then the password that keeps
// the name that caller's own. Speaks only through a CallerChannel.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/outcome.h"
#include "server/caller_channel.h"
#include "server/password_file.h"

namespace kerblo {

// Where the players' passwords are, and the few things the dialogue needs of
// the game directory and the clock.
struct PlayerPasswords {
  // The stored hash for a name, if it has one.
  std::function<PasswordLookup(const std::string& name)> find;
  // Stores hash for name unless the name has one by now.
  std::function<PasswordClaim(const std::string& name, const std::string& hash)> claim;
  // Whether the name has a record in KERBLO.DAT.
  std::function<bool(const std::string& name)> has_record;
  std::function<std::string(std::string_view password)> hash;
  std::function<bool(const std::string& hash, std::string_view password)> matches;
  // Waits the given milliseconds (after a wrong password).
  std::function<void(int ms)> pause;
};

struct DialogueTimes {
  // No key typed into an answer (a printable key, Backspace, Enter) for this
  // long ends the connection; protocol, escape sequences and other control
  // keys do not count.
  int idle_ms = 60000;
  int overall_ms = 120000;       // the whole dialogue ends after this, whatever comes
  int wrong_password_ms = 2000;  // the wait after each wrong password
  // A steady clock in milliseconds, which the two limits are measured on.
  std::function<std::int64_t()> now_ms;
};

struct DialogueResult {
  std::string name;  // the record name the caller plays under, once admitted
  // Not admitted: kVisitEndedEarly, and why for the log.
  Outcome outcome;
  bool Admitted() const { return outcome.Ok(); }
};

DialogueResult RunNameDialogue(CallerChannel& channel, const PlayerPasswords& passwords,
                               const DialogueTimes& times);

}  // namespace kerblo
