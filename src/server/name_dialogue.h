// The questions a caller who comes straight in answers before the door: a name,
// tidied and confirmed as the launcher does it, then the password that keeps
// the name that caller's own. Speaks only through a CallerChannel.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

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
  int idle_ms = 60000;           // no key for this long ends the connection
  int wrong_password_ms = 2000;  // the wait after each wrong password
};

struct DialogueResult {
  bool admitted = false;
  std::string name;  // the record name the caller plays under
  std::string how;   // for the log when not admitted
};

DialogueResult RunNameDialogue(CallerChannel& channel, const PlayerPasswords& passwords,
                               const DialogueTimes& times = {});

}  // namespace kerblo
