// The caller's terminal kinds: their names, the UTF-8 line's translation of
// the door's code page 437 bytes with a home after every clear, and the ANSI
// line's home after every clear with nothing translated.
#include "terminal/caller_terminal.h"

#include <gtest/gtest.h>

#include "support/fakes.h"

namespace kerblo {
namespace {

TEST(ParseCallerTerminal, KnowsItsThreeNamesAndNothingElse) {
  const struct {
    const char* value;
    std::optional<CallerTerminal> kind;
  } cases[] = {
      {"", CallerTerminal::kAnsiBbs},  {"ansi-bbs", CallerTerminal::kAnsiBbs},
      {"utf8", CallerTerminal::kUtf8}, {"UTF8", std::nullopt},
      {"utf-8", std::nullopt},         {"ansi", CallerTerminal::kAnsi},
      {"ANSI", std::nullopt},          {"utf8 ", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseCallerTerminal(c.value), c.kind) << c.value;
}

TEST(Utf8CallerLine, TranslatesEveryTextAndHomesAfterEveryClear) {
  testing::FakeLine line;
  Utf8CallerLine utf8(line);
  utf8.Send("\xCD\xCD[\x03]\n\r\b \b");
  EXPECT_EQ(line.sent, "══[♥]\n\r\b \b");
  line.sent.clear();
  utf8.Send("\x1b[0;36m\x1b[2Jx\x1b[2J");
  EXPECT_EQ(line.sent, "\x1b[0;36m\x1b[2J\x1b[1;1Hx\x1b[2J\x1b[1;1H");
  line.Type("a");
  std::uint8_t byte = 0;
  EXPECT_TRUE(utf8.ByteWaiting());
  EXPECT_TRUE(utf8.ReadRemoteByte(byte));
  EXPECT_EQ(byte, 'a');
  line.carrier = false;
  EXPECT_FALSE(utf8.CarrierPresent());
}

TEST(AnsiCallerLine, SendsTheBytesAsTheyAreAndHomesAfterEveryClear) {
  testing::FakeLine line;
  AnsiCallerLine ansi(line);
  ansi.Send("\xCD\xCD[\x03]\n\r\xff");
  EXPECT_EQ(line.sent, "\xCD\xCD[\x03]\n\r\xff");
  line.sent.clear();
  ansi.Send("\x1b[0;36m\x1b[2J\xC9\x1b[2J");
  EXPECT_EQ(line.sent, "\x1b[0;36m\x1b[2J\x1b[1;1H\xC9\x1b[2J\x1b[1;1H");
  line.Type("a");
  std::uint8_t byte = 0;
  EXPECT_TRUE(ansi.ByteWaiting());
  EXPECT_TRUE(ansi.ReadRemoteByte(byte));
  EXPECT_EQ(byte, 'a');
  line.carrier = false;
  EXPECT_FALSE(ansi.CarrierPresent());
}

}  // namespace
}  // namespace kerblo
