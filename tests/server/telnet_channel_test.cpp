// The terminal-type probe beside the telnet filter.
#include "server/telnet_channel.h"

#include <gtest/gtest.h>

namespace kerblo {
namespace {

using namespace std::string_literals;

// Telnet bytes go through TerminalTypeProbe::Strip, which takes out the terminal-type exchange,
// returns the rest and keeps the name for Type. A probe carries its parsing state from call to
// call, so a stream may arrive in pieces.
const std::string IAC = "\xff", WILL = "\xfb", WONT = "\xfc", DO = "\xfd", SB = "\xfa", SE = "\xf0";
const std::string TTYPE = "\x18", NAWS = "\x1f", ECHO = "\x01";

TEST(TerminalTypeProbe, ReadsTheTypeAndPassesEverythingElse) {
  // The s suffix keeps the zero bytes; as a plain C string, "\0XTERM-256COLOR" would be empty.
  const std::string stream = "a" + IAC + DO + ECHO + IAC + WILL + TTYPE + "b" + IAC + SB + NAWS +
                             "\0\x50\0\x18"s + IAC + SE + IAC + SB + TTYPE + "\0XTERM-256COLOR"s +
                             IAC + SE + "c" + IAC + IAC + "d";
  const std::string passed = "a" + IAC + DO + ECHO + "b" + IAC + SB + NAWS + "\0\x50\0\x18"s + IAC +
                             SE + "c" + IAC + IAC + "d";
  // Every cut is tried, even inside a command. When the offer lies before the cut, the second call
  // must leave asked true.
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
    TerminalTypeProbe probe;
    bool asked = false;
    std::string out = probe.Strip(stream.substr(0, cut), asked);
    out += probe.Strip(stream.substr(cut), asked);
    EXPECT_EQ(out, passed) << cut;
    EXPECT_TRUE(asked);
    EXPECT_EQ(probe.Type(), "XTERM-256COLOR");
  }
}

TEST(TerminalTypeProbe, AClientThatWillNotOrSendsTooMuch) {
  TerminalTypeProbe refused;
  bool asked = false;
  EXPECT_EQ(refused.Strip(IAC + WONT + TTYPE + "x", asked), "x");
  EXPECT_FALSE(asked);
  EXPECT_EQ(refused.Type(), "");

  TerminalTypeProbe flood;
  EXPECT_EQ(flood.Strip(IAC + SB + TTYPE + "\0"s + std::string(5000, 'A') + IAC + SE + "k", asked),
            "k");
  EXPECT_LE(flood.Type().size(), TerminalTypeProbe::kMaxType);
}

}  // namespace
}  // namespace kerblo
