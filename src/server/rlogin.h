// The rlogin side of the server: the client's opening handshake and the name a
// board's caller plays under. The window-size messages that follow are the
// door's line's to take out (terminal/rlogin_filter.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/outcome.h"

namespace kerblo {

// The handshake "\0client-user\0server-user\0terminal/speed\0", read in pieces.
class RloginHandshake {
 public:
  // The most a handshake may take; a longer one is refused.
  static constexpr std::size_t kMaxBytes = 1024;

  enum class State { kReading, kDone, kRefused };

  // Takes bytes as they came; what follows the handshake's last zero is kept for
  // Rest. Once done or refused, more bytes only add to Rest or are ignored.
  State Feed(std::string_view bytes);
  State Current() const { return state_; }
  // The bytes fed so far that belong to the handshake: once done, its length,
  // so that a reader can leave what follows it for the door.
  std::size_t Taken() const { return taken_; }

  const std::string& ClientUser() const { return fields_[0]; }
  const std::string& ServerUser() const { return fields_[1]; }
  // The terminal field before its "/" ("ansi" of "ansi/38400").
  std::string TerminalType() const;
  // What the client sent after the handshake: the caller's first keys.
  const std::string& Rest() const { return rest_; }

 private:
  State state_ = State::kReading;
  std::size_t taken_ = 0;
  int zeros_ = 0;  // zero bytes seen: the leading one and the ends of fields
  std::string fields_[3];
  std::string rest_;
};

// The record name of a board's caller, or why there is none.
struct RloginName {
  std::string name;  // "name@TAG", empty when refused
  // Refused: kVisitEndedEarly, and the log's line ("rlogin name refused: ...").
  Outcome outcome;
};

// The record name for an rlogin user name "[TAG]name": "name@TAG", so that a
// board's caller never has the name of a player who came straight in (whose
// names have no @). Control bytes, 127, 255 and escape sequences are taken out
// and blanks trimmed; a long name is cut in its name part, so that "@TAG"
// always stays within the record's 30 characters. A name without a tag gets
// default_tag when one is given, else is refused; so is an empty name or tag.
RloginName RloginRecordName(std::string_view user, std::string_view default_tag = {});

// Why tag cannot be a board's tag ("" when it can): empty, or with a byte a
// record name cannot carry, or too long to leave room for a name.
std::string RloginTagFault(std::string_view tag);

}  // namespace kerblo
