// The door console: what reaches the caller, what reaches the local screen, and
// the colour table.
#include "terminal/door_console.h"

#include <gtest/gtest.h>

#include "support/door_rig.h"
#include "terminal/cp437.h"

namespace kerblo {
namespace {

using testing::DoorRig;

TEST(DoorColor, SendsTheSixteenColoursAndNothingElse) {
  const char* const expected[16] = {"\x1b[0;30m", "\x1b[0;34m", "\x1b[0;32m", "\x1b[0;36m",
                                    "\x1b[0;31m", "\x1b[0;35m", "\x1b[0;33m", "\x1b[0;37m",
                                    "\x1b[1;30m", "\x1b[1;34m", "\x1b[1;32m", "\x1b[1;36m",
                                    "\x1b[1;31m", "\x1b[1;35m", "\x1b[1;33m", "\x1b[1;37m"};
  DoorRig rig;
  for (int n = 0; n < 16; ++n) {
    rig.console.DoorColor(n);
    EXPECT_EQ(rig.TakeSent(), expected[n]) << n;
  }
  rig.console.DoorColor(16);
  rig.console.DoorColor(-1);
  EXPECT_EQ(rig.TakeSent(), "");
  rig.console.DoorToggleAnsi();
  rig.console.DoorColor(3);
  rig.console.DoorClearScreen();
  EXPECT_EQ(rig.TakeSent(), "");
}

TEST(DoorWrite, CallerFirstThenLocalScreen) {
  DoorRig rig;
  rig.console.DoorColor(14);
  rig.console.DoorWriteLn("Hello");
  EXPECT_EQ(rig.TakeSent(), "\x1b[1;33mHello\n\r");
  EXPECT_EQ(rig.screen.Model().RowText(1).substr(0, 5), "Hello");
  EXPECT_EQ(rig.screen.Model().At(1, 1).attr, 0x0E);
  EXPECT_EQ(rig.screen.Model().CursorRow(), 2);
  EXPECT_EQ(rig.screen.Model().CursorColumn(), 1);
}

TEST(DoorWrite, NothingReachesTheLineInLocalMode) {
  DoorRig rig;
  rig.console.SetLocalMode(true);
  rig.console.DoorColor(11);
  rig.console.DoorWriteLn("Active at CONSOLE");
  rig.console.DoorClearScreen();
  EXPECT_EQ(rig.line.sent, "");
  EXPECT_NE(rig.sink.out.find("Active at CONSOLE"), std::string::npos);
}

TEST(DoorWrite, ALocalCallerOnTheConsolesOwnLineGetsTheStream) {
  DoorRig rig;
  rig.console.SetLocalMode(true);
  rig.console.SetLineIsLocalConsole(true);
  rig.console.DoorWriteLn("Active at CONSOLE");
  EXPECT_EQ(rig.TakeSent(), "Active at CONSOLE\n\r");
  // A remote caller on it is served as always.
  rig.console.SetLocalMode(false);
  rig.console.DoorWrite("x");
  EXPECT_EQ(rig.TakeSent(), "x");
}

TEST(DoorToggleAnsi, SwitchesTheLocalDevice) {
  DoorRig rig;
  rig.console.DoorToggleAnsi();
  EXPECT_FALSE(rig.console.AnsiEnabled());
  // The direct console prints an escape byte as a glyph instead of obeying it.
  rig.console.DoorWrite("\x1b[2J");
  EXPECT_EQ(rig.screen.Model().RowText(1).substr(0, 4), "\x1b[2J");
  rig.console.DoorToggleAnsi();
  EXPECT_TRUE(rig.console.AnsiEnabled());
  rig.console.DoorClearScreen();
  EXPECT_EQ(rig.screen.Model().RowText(1), std::string(80, ' '));
}

TEST(DoorKeyPressed, SeesEitherSideAndConsumesNothing) {
  DoorRig rig;
  EXPECT_FALSE(rig.console.DoorKeyPressed());
  rig.line.Type("a");
  EXPECT_TRUE(rig.console.DoorKeyPressed());
  EXPECT_TRUE(rig.console.DoorKeyPressed());
  std::uint8_t byte = 0;
  EXPECT_TRUE(rig.console.ReadRemoteByte(byte));
  EXPECT_EQ(byte, 'a');
  EXPECT_FALSE(rig.console.DoorKeyPressed());
  rig.keyboard.Press("k");
  EXPECT_TRUE(rig.console.DoorKeyPressed());
}

TEST(Cp437, BoxGlyphsGoOutAsSingleBytesAndShowAsUnicode) {
  DoorRig rig;
  rig.console.DoorWrite(Cp437FromUtf8("═■█"));
  EXPECT_EQ(rig.TakeSent(), "\xCD\xFE\xDB");
  EXPECT_NE(rig.sink.out.find("═■█"), std::string::npos);
  EXPECT_EQ(Cp437ToUtf8("\x03\x0A\x0D\x1B"), "♥\n\r\x1b");
  for (int b = 32; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(Cp437FromUtf8(Cp437ToUtf8(byte)), byte) << b;
  }
}

}  // namespace
}  // namespace kerblo
