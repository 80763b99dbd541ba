// The launcher's screen drawn on a terminal emulator: the text window as the
// scroll region, colours, CP437 glyphs, and the hand-over to the game.
#include "launcher/terminal_launcher_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fakes.h"
#include "support/vterm_screen.h"

namespace kerblo {
namespace {

using testing::CaptureSink;
using testing::VtermScreen;

class CountingHandover : public TerminalHandover {
 public:
  void HandOver() override { ++handed_over; }
  void TakeOver() override { ++taken; }
  int handed_over = 0;
  int taken = 0;
};

// Feeds the terminal whatever the screen wrote since the last call.
struct Terminal {
  CaptureSink sink;
  CountingHandover handover;
  TerminalLauncherScreen screen{sink, /*utf8=*/true, &handover};
  VtermScreen vterm;
  std::size_t fed = 0;
  void Update() {
    vterm.FeedUtf8(std::string_view(sink.out).substr(fed));
    fed = sink.out.size();
  }
};

void WriteLines(LauncherScreen& screen, int from, int to) {
  for (int i = from; i <= to; ++i) screen.Write("line " + std::to_string(i) + "\r\n");
}

TEST(TerminalLauncherScreen, WindowScrollsAboveTheNoticeRow) {
  Terminal t;
  t.screen.SetTextAttr(7);
  t.screen.ClearWindow();
  t.screen.GotoXY(1, 25);
  t.screen.Write("the notice");
  t.screen.SetWindow(1, 24);
  WriteLines(t.screen, 1, 30);
  t.screen.Write("last");
  t.Update();
  EXPECT_EQ(t.vterm.RowText(25), "the notice");
  EXPECT_EQ(t.vterm.RowText(1), "line 8");
  EXPECT_EQ(t.vterm.RowText(23), "line 30");
  EXPECT_EQ(t.vterm.RowText(24), "last");
  EXPECT_EQ(t.vterm.CursorRow(), 24);
  EXPECT_EQ(t.vterm.CursorColumn(), 5);

  // The whole screen again: clearing takes the notice too, and text scrolls
  // through row 25.
  t.screen.SetWindow(1, 25);
  t.screen.ClearWindow();
  WriteLines(t.screen, 1, 26);
  t.Update();
  EXPECT_EQ(t.vterm.RowText(1), "line 3");
  EXPECT_EQ(t.vterm.RowText(24), "line 26");
  EXPECT_EQ(t.vterm.RowText(25), "");
}

TEST(TerminalLauncherScreen, ColoursGlyphsAndRawStandardOutput) {
  Terminal t;
  t.screen.SetTextAttr(15);
  t.screen.ClearWindow();
  t.screen.Write("W\xCD");  // CP437 205 is a double line
  t.screen.WriteStandardOutput("\x1b[0;37;41mR\x1b[0m");
  t.screen.Write("W");  // still white: the colour is sent again after raw bytes
  t.screen.SetTextAttr(0x8C);
  t.screen.Write("B");
  t.Update();
  EXPECT_EQ(t.vterm.RowText(1), "W═RWB");
  EXPECT_EQ(t.vterm.CellAt(1, 1).PcForeground(), 15);
  EXPECT_EQ(t.vterm.CellAt(2, 1).PcForeground(), 15);
  EXPECT_EQ(t.vterm.CellAt(3, 1).PcBackground(), 4);
  EXPECT_EQ(t.vterm.CellAt(4, 1).PcForeground(), 15);
  EXPECT_EQ(t.vterm.CellAt(4, 1).PcBackground(), 0);
  EXPECT_EQ(t.vterm.CellAt(5, 1).PcForeground(), 12);
  EXPECT_TRUE(t.vterm.CellAt(5, 1).blink);

  // Without UTF-8 the CP437 bytes go out as they are.
  CaptureSink raw;
  TerminalLauncherScreen plain(raw, /*utf8=*/false, nullptr);
  plain.Write("\xCD");
  EXPECT_EQ(raw.out.back(), '\xCD');
}

TEST(TerminalLauncherScreen, HandsOverWithTheWholeScreenAndCursorKept) {
  Terminal t;
  t.screen.ClearWindow();
  t.screen.GotoXY(1, 25);
  t.screen.Write("notice");
  t.screen.SetWindow(1, 24);
  t.screen.SetTextAttr(14);
  t.screen.Write("abc");
  t.screen.ReleaseTerminal();
  EXPECT_EQ(t.handover.handed_over, 1);
  t.Update();
  EXPECT_EQ(t.vterm.CursorRow(), 1);
  EXPECT_EQ(t.vterm.CursorColumn(), 4);

  // What the game writes meanwhile comes in its own colours and scrolls the
  // whole terminal, the notice row included.
  t.vterm.FeedUtf8("x");
  EXPECT_EQ(t.vterm.CellAt(4, 1).glyph, "x");
  EXPECT_EQ(t.vterm.CellAt(4, 1).PcForeground(), 7);
  for (int i = 0; i < 25; ++i) t.vterm.FeedUtf8("\r\n");
  EXPECT_EQ(t.vterm.RowText(24), "notice");
  EXPECT_EQ(t.vterm.RowText(25), "");

  t.screen.TakeTerminal();
  EXPECT_EQ(t.handover.taken, 1);
  t.screen.Write("back");
  t.screen.GotoXY(1, 24);
  WriteLines(t.screen, 1, 3);
  t.Update();
  EXPECT_EQ(t.vterm.RowText(25), "back") << "the window no longer includes row 25";
  EXPECT_EQ(t.vterm.RowText(23), "line 3");
  EXPECT_EQ(t.vterm.CellAt(1, 25).PcForeground(), 14);
}

class FailingSink : public TerminalSink {
 public:
  bool Emit(std::string_view) override { return ++calls > 1 ? false : true; }
  int calls = 0;
};

TEST(TerminalLauncherScreen, FailureSticks) {
  FailingSink sink;
  TerminalLauncherScreen screen(sink, true, nullptr);
  EXPECT_TRUE(screen.Write("a"));
  EXPECT_FALSE(screen.Write("b"));
  EXPECT_FALSE(screen.SetTextAttr(3));
  EXPECT_FALSE(screen.WriteStandardOutput("c"));
  EXPECT_EQ(sink.calls, 2) << "nothing more is tried";
}

}  // namespace
}  // namespace kerblo
