// What the caller's terminal expects of the door's bytes: an ANSI-BBS terminal
// takes code page 437 as it is; today's terminals (ssh, web terminals,
// xterm-like telnet clients) want UTF-8 and a cursor home after a clear, or,
// behind a board that translates the code page itself, code page 437 with the
// home after a clear.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "terminal/line.h"

namespace kerblo {

enum class CallerTerminal {
  kAnsiBbs,  // "ansi-bbs", the default: the bytes as the door writes them
  kAnsi,     // "ansi": code page 437 as it is, a cursor home after every clear
  kUtf8,     // "utf8"
};

// The terminal a KERBLO_CALLER_TERM value names; an empty value is the
// default; nullopt for any other value.
std::optional<CallerTerminal> ParseCallerTerminal(std::string_view value);

// A caller's line that changes the door's bytes on their way to the line
// below; received bytes and the carrier pass as they are.
class OutgoingCallerLine : public Line {
 public:
  bool ReadRemoteByte(std::uint8_t& byte) override { return line_.ReadRemoteByte(byte); }
  bool ByteWaiting() override { return line_.ByteWaiting(); }
  bool CarrierPresent() override { return line_.CarrierPresent(); }

 protected:
  explicit OutgoingCallerLine(Line& line) : line_(line) {}
  Line& line_;
};

// The caller's line for a UTF-8 terminal: every text is translated from CP437
// to UTF-8 with the local screen's table, and every clear screen is followed
// by a cursor home.
class Utf8CallerLine : public OutgoingCallerLine {
 public:
  explicit Utf8CallerLine(Line& line) : OutgoingCallerLine(line) {}
  void Send(std::string_view bytes) override;
};

// The caller's line for a terminal that does not home the cursor on a clear
// screen, behind a board that translates code page 437 itself: the bytes go as
// they are, and every clear screen is followed by a cursor home.
class AnsiCallerLine : public OutgoingCallerLine {
 public:
  explicit AnsiCallerLine(Line& line) : OutgoingCallerLine(line) {}
  void Send(std::string_view bytes) override;
};

}  // namespace kerblo
