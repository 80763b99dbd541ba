// The sysop's lines before a visit and the local screen's two phases: plain lines
// at the cursor until the visit takes the terminal over, the model drawn whole
// then, and the terminal left tidy when the door ends. The local screen's bytes
// are read back through a terminal emulator.
#include "terminal/sysop_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fakes.h"
#include "support/vterm_screen.h"
#include "terminal/local_screen.h"

namespace kerblo {
namespace {

using testing::CaptureSink;
using testing::VtermScreen;

constexpr std::uint8_t kWhite = 0x0F;
constexpr std::uint8_t kLightGrey = 0x07;

TEST(SysopLines, EachStreamGetsItsOwnPlainLines) {
  struct Piece {
    std::string text;
    std::uint8_t attr;
  };
  const struct {
    const char* what;
    bool utf8, colours, cr_lf;
    std::vector<Piece> pieces;
    std::string out;
  } cases[] = {
      {"a pipe", false, false, false, {{"Release Date\r\n", kWhite}}, "Release Date\n"},
      {"a terminal",
       true,
       true,
       true,
       {{"Release Date\r\n", kWhite}},
       "\x1b[1;37mRelease Date\x1b[0m\r\n"},
      {"an empty line sends no colour", true, true, true, {{"\r\n", kWhite}}, "\r\n"},
      {"a line in two writes",
       false,
       false,
       false,
       {{"KERBLO: Time Limit of 30", kLightGrey},
        {" minute(s) in effect.", kLightGrey},
        {"\r\n", kLightGrey}},
       "KERBLO: Time Limit of 30 minute(s) in effect.\n"},
      {"a colour change inside a line",
       true,
       true,
       false,
       {{"A", kWhite}, {"B", kLightGrey}, {"\r\n", kLightGrey}},
       "\x1b[1;37mA\x1b[0;37mB\x1b[0m\n"},
      {"control bytes show as blanks",
       false,
       false,
       false,
       {{"a\x1b[2J\tb\x07\r\n", kLightGrey}},
       "a [2J b \n"},
      {"CP437 as UTF-8", true, false, false, {{"\xfe Comport\r\n", kWhite}}, "■ Comport\n"},
      {"CP437 as it is", false, false, false, {{"\xfe Comport\r\n", kWhite}}, "\xfe Comport\n"},
      {"two lines", false, false, false, {{"one\r\ntwo\r\n", kWhite}}, "one\ntwo\n"},
  };
  for (const auto& c : cases) {
    CaptureSink sink;
    SysopLines lines(SysopStream{&sink, c.utf8, c.colours, c.cr_lf});
    for (const Piece& piece : c.pieces) EXPECT_TRUE(lines.Write(piece.text, piece.attr)) << c.what;
    EXPECT_EQ(sink.out, c.out) << c.what;
  }
}

TEST(SysopLines, ALineIsSentOnlyWhenItEnds) {
  CaptureSink sink;
  SysopLines lines(SysopStream{&sink, false, false, false});
  EXPECT_TRUE(lines.Write("begun", kWhite));
  EXPECT_EQ(sink.out, "");
  EXPECT_TRUE(lines.Write(", ended\r\n", kWhite));
  EXPECT_EQ(sink.out, "begun, ended\n");
  sink.accept = false;
  EXPECT_FALSE(lines.Write("lost\r\n", kWhite)) << "a stream that takes nothing is reported";
}

// A local screen as the program builds it: the sysop's lines to one sink, the
// visit's screen to another, read back through a terminal.
struct TwoPhaseScreen {
  CaptureSink lines_sink;
  CaptureSink screen_sink;
  LocalScreen screen{&screen_sink, true, SysopStream{&lines_sink, true, true, true}};

  // The terminal after what the screen sink was sent.
  void Show(VtermScreen& terminal) const { terminal.FeedUtf8(screen_sink.out); }
};

TEST(LocalScreenPhases, NothingIsDrawnBeforeTheVisitAndAllOfItAtTakeOver) {
  TwoPhaseScreen s;
  s.screen.SetTextColor(15);
  EXPECT_TRUE(s.screen.Write("\r\nChampionship Kerblo\r\n"));
  s.screen.SetTextColor(7);
  EXPECT_TRUE(s.screen.Write("KERBLO: Comport opened\r\n"));
  EXPECT_EQ(s.lines_sink.out,
            "\r\n\x1b[1;37mChampionship Kerblo\x1b[0m\r\n"
            "\x1b[0;37mKERBLO: Comport opened\x1b[0m\r\n");
  EXPECT_EQ(s.screen_sink.out, "") << "the terminal is not drawn on yet";
  EXPECT_FALSE(s.screen.TakenOver());

  ASSERT_TRUE(s.screen.TakeOver());
  EXPECT_TRUE(s.screen.TakenOver());
  EXPECT_EQ(s.screen_sink.out.rfind("\x1b[2J\x1b[1;1H", 0), 0u) << "cleared first";
  s.screen.DeviceWrite("Active at");
  const std::string before_lines = s.lines_sink.out;

  VtermScreen terminal;
  terminal.FeedUtf8("stale text the clear must remove\r\n");
  s.Show(terminal);
  EXPECT_EQ(terminal.RowText(1), "");
  EXPECT_EQ(terminal.RowText(2), "Championship Kerblo");
  EXPECT_EQ(terminal.CellAt(1, 2).PcForeground(), 15);
  EXPECT_EQ(terminal.RowText(3), "KERBLO: Comport opened");
  EXPECT_EQ(terminal.RowText(4), "Active at");
  EXPECT_FALSE(terminal.Seen("stale text"));
  EXPECT_EQ(s.lines_sink.out, before_lines) << "the visit is never sent as lines";
}

TEST(LocalScreenPhases, LeavingTidyClearsBelowTheLastTextAndResetsTheColours) {
  const struct {
    const char* what;
    int goodbye_row;
    const char* after;  // what follows the goodbye
    int cursor_row;     // where the tidy terminal's cursor is
    int last_row;       // the row of the last text, kept
    const char* last_text;
  } cases[] = {
      {"after a line end", 5, "\n\r", 6, 5, "Come back soon!"},
      {"inside a line", 5, "\n\rTail", 7, 6, "Tail"},
      {"on the bottom row", 25, "", 25, 24, "Come back soon!"},
  };
  for (const auto& c : cases) {
    TwoPhaseScreen s;
    s.screen.TakeOver();
    // The status rows, then the goodbye, as the visit leaves them.
    s.screen.GotoXY(1, 24);
    s.screen.SetTextColor(14);
    s.screen.SetTextBackground(1);
    s.screen.Write("JOHN SMITH   F8=Exit");
    s.screen.GotoXY(1, 25);
    s.screen.Write("SEC=[100]");
    s.screen.GotoXY(1, c.goodbye_row);
    s.screen.DeviceWrite("\x1b[1;36mCome back soon!");
    s.screen.DeviceWrite(c.after);
    ASSERT_TRUE(s.screen.LeaveTidy()) << c.what;

    VtermScreen terminal;
    s.Show(terminal);
    EXPECT_TRUE(terminal.PenIsDefault()) << c.what;
    EXPECT_EQ(terminal.CursorRow(), c.cursor_row) << c.what;
    EXPECT_EQ(terminal.CursorColumn(), 1) << c.what;
    for (int row = c.cursor_row; row <= terminal.Rows(); ++row) {
      EXPECT_EQ(terminal.RowText(row), "") << c.what << ": row " << row;
      EXPECT_EQ(terminal.CellAt(1, row).PcBackground(), 0) << c.what << ": row " << row;
    }
    EXPECT_EQ(terminal.RowText(c.last_row), c.last_text) << c.what;
  }
}

TEST(LocalScreenPhases, ATerminalNeverTakenOverIsLeftAlone) {
  TwoPhaseScreen s;
  s.screen.Write("\r\nRelease Date\r\n");
  EXPECT_TRUE(s.screen.LeaveTidy());
  EXPECT_EQ(s.screen_sink.out, "");
  // A screen drawn from the start has nothing to take over.
  CaptureSink sink;
  LocalScreen drawn(&sink, true);
  drawn.Write("x");
  const std::string before = sink.out;
  EXPECT_TRUE(drawn.TakeOver());
  EXPECT_EQ(sink.out, before);
}

}  // namespace
}  // namespace kerblo
