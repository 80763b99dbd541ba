// The local 80x25 screen model: the direct console's window, and the console
// device's ANSI sequences.
#include "terminal/text_screen.h"

#include <gtest/gtest.h>

#include "support/fakes.h"
#include "terminal/local_screen.h"

namespace kerblo {
namespace {

TEST(TextScreen, DirectConsoleScrollsInsideItsWindow) {
  TextScreen s;
  s.GotoXY(1, 25);
  s.Write("bottom");
  s.SetWindow(1, 1, 80, 23);
  EXPECT_EQ(s.WhereX(), 1);
  EXPECT_EQ(s.WhereY(), 1);
  for (int i = 1; i <= 24; ++i) s.Write("line " + std::to_string(i) + "\n\r");
  EXPECT_EQ(s.RowText(1).substr(0, 6), "line 3");
  EXPECT_EQ(s.RowText(22).substr(0, 7), "line 24");
  EXPECT_EQ(s.RowText(25).substr(0, 6), "bottom");
  EXPECT_EQ(s.WhereY(), 23);
}

TEST(TextScreen, DirectConsoleControlsAndColours) {
  TextScreen s;
  s.SetTextColor(14);
  s.SetTextBackground(1);
  s.Write("ab\bc\a");
  EXPECT_EQ(s.RowText(1).substr(0, 2), "ac");
  // Background in the high four bits, text in the low: 1 and 14 give 0x1E. The backspace moved
  // without erasing, and c then replaced b.
  EXPECT_EQ(s.At(1, 1).attr, 0x1E);
  EXPECT_EQ(s.Bells(), 1);
  s.GotoXY(81, 1);  // outside the window: ignored
  EXPECT_EQ(s.WhereX(), 3);
  s.Write(std::string(78, 'x'));
  EXPECT_EQ(s.WhereY(), 2);  // the 80th character wraps the cursor
}

TEST(TextScreen, DeviceObeysAnsi) {
  TextScreen s;
  // ANSI red is 1 but the attribute's red is 4; bold adds 8, giving 0x0C. The cursor is saved
  // after "at", in column 12, so the exclamation mark lands there after the detour to row 2.
  s.DeviceWrite("\x1b[1;31mred\x1b[0;37m\x1b[5;10Hat\x1b[s\x1b[2;1Hx\x1b[u!");
  EXPECT_EQ(s.RowText(1).substr(0, 3), "red");
  EXPECT_EQ(s.At(1, 1).attr, 0x0C);
  EXPECT_EQ(s.RowText(5).substr(9, 3), "at!");
  EXPECT_EQ(s.RowText(2)[0], 'x');
  s.DeviceWrite("\x1b[1;37;41mW\x1b[0m");
  EXPECT_EQ(s.At(13, 5).attr, 0x4F);
  s.DeviceWrite("\x1b[5;1H\x1b[K");
  EXPECT_EQ(s.RowText(5), std::string(80, ' '));
  s.DeviceWrite("\x1b[2J");
  EXPECT_EQ(s.RowText(1), std::string(80, ' '));
  EXPECT_EQ(s.CursorRow(), 1);
}

TEST(TextScreen, DeviceScrollsTheWholeScreen) {
  TextScreen s;
  s.SetWindow(1, 1, 80, 23);
  // The window does not bind the device: a line feed on row 25 moves the whole screen up and "top"
  // is lost.
  s.DeviceWrite("top\x1b[25;1Hlast\n\r");
  EXPECT_EQ(s.RowText(24).substr(0, 4), "last");
  EXPECT_EQ(s.RowText(1).substr(0, 3), "   ");
}

TEST(LocalScreen, DirectOutputIsDrawnByPositionAndCursorReturns) {
  testing::CaptureSink sink;
  LocalScreen screen(&sink, true);
  screen.DeviceWrite("\x1b[1;36mhi");
  sink.out.clear();
  screen.GotoXY(1, 24);
  screen.SetTextColor(14);
  screen.SetTextBackground(1);
  // Colour 14 is 8 + 6, sent as bold and 33; background 1 is sent as 44. Byte 0xCD goes out as the
  // UTF-8 double line.
  screen.Write("\xCD");
  // The row is drawn at row 24 with its own colours, then the terminal's cursor
  // and colour go back to what the console device had.
  EXPECT_NE(sink.out.find("\x1b[24;1H"), std::string::npos);
  EXPECT_NE(sink.out.find("\x1b[0;1;33;44m═"), std::string::npos);
  EXPECT_EQ(sink.out.substr(sink.out.size() - std::string("\x1b[24;2H\x1b[0;1;36;40m").size()),
            "\x1b[24;2H\x1b[0;1;36;40m");
}

TEST(LocalScreen, ClearingTheScreenHomesTheTerminalsCursor) {
  testing::CaptureSink sink;
  LocalScreen screen(&sink, true);
  screen.DeviceWrite("\x1b[5;5Hx\x1b[2Jy");
  // A terminal's 2J leaves its cursor in place, but the model homes it, so the explicit 1;1H keeps
  // the two together.
  EXPECT_EQ(sink.out, "\x1b[5;5Hx\x1b[2J\x1b[1;1Hy");
  EXPECT_EQ(screen.Model().RowText(1)[0], 'y');
}

TEST(LocalScreen, SilentWithoutASink) {
  LocalScreen screen(nullptr, true);
  EXPECT_TRUE(screen.Silent());
  EXPECT_TRUE(screen.DeviceWrite("text"));
  EXPECT_EQ(screen.Model().RowText(1).substr(0, 4), "text");
}

}  // namespace
}  // namespace kerblo
