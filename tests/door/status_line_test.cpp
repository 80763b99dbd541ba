// The sysop's status lines: their columns, and what they do to the local screen.
#include "door/status_line.h"

#include <gtest/gtest.h>

#include "support/door_rig.h"

namespace kerblo {
namespace {

using testing::DoorRig;

// Rows count from 1, and the text is the full 80 columns with its trailing blanks.
std::string Row(const DoorRig& rig, int row) { return rig.screen.Model().RowText(row); }

TEST(StatusLine, LaysOutBothRows) {
  DoorRig rig;
  rig.info.SecurityLevel = 999;
  ShowStatusLine(rig.door, 90, 1530, 4);
  // The fields fill 79 columns, 25 + 14 + 14 + 17 + 9 here and 25 + 28 + 26 below; the extra blank
  // is column 80. The times are seconds shown as minutes: 90 / 60 = 1.5 and 1530 / 60 = 25.5.
  EXPECT_EQ(Row(rig, 24), "JOHN SMITH" + std::string(15, ' ') + "BPS=[2,400]   DTE=[19,200]  " +
                              "LEVEL=[Novice]   F8=Exit  " + " ");
  EXPECT_EQ(Row(rig, 25), "SEC=[999]" + std::string(16, ' ') + "Time On=[1.5 Minute(s)]" +
                              std::string(5, ' ') + "Time Left=[25.5]" + std::string(10, ' ') +
                              " ");
  EXPECT_EQ(rig.screen.Model().At(1, 24).attr, 0x1E);   // yellow on blue
  EXPECT_EQ(rig.screen.Model().At(80, 25).attr, 0x07);  // the last column is never written
}

TEST(StatusLine, FieldsAreCutAndLevelsNamed) {
  // Levels 0 to 4 fill 16 columns each. Level 7 has no name and gets no padding either, so "
  // F8=Exit" follows "LEVEL=" directly.
  const struct {
    int level;
    const char* field;
  } levels[] = {{0, "LEVEL=[n/a]     "}, {1, "LEVEL=[Insane]  "}, {2, "LEVEL=[Champion]"},
                {3, "LEVEL=[Intermed]"}, {4, "LEVEL=[Novice]  "}, {7, "LEVEL= F8=Exit "}};
  for (const auto& c : levels) {
    DoorRig rig;
    rig.info.CallerName = "A NAME OF THIRTY CHARACTERS XX";
    rig.info.ConnectBps = 0;
    ShowStatusLine(rig.door, 0, 0, c.level);
    const std::string row = Row(rig, 24);
    EXPECT_EQ(row.substr(0, 25), "A NAME OF THIRTY CHARACTE");
    // A connect speed of 0 is shown as "Local".
    EXPECT_EQ(row.substr(25, 14), "BPS=[Local]   ");
    EXPECT_NE(row.find(c.field), std::string::npos) << c.level;
  }
}

TEST(StatusLine, AnsiOffClearsAndLeavesTheWindowAboveIt) {
  DoorRig rig;
  rig.console.DoorToggleAnsi();
  rig.screen.Write("old text");
  ShowStatusLine(rig.door, 0, 600, 0);
  const TextScreen& model = rig.screen.Model();
  EXPECT_EQ(model.RowText(1), std::string(80, ' '));
  EXPECT_EQ(model.WindowTop(), 1);
  EXPECT_EQ(model.WindowBottom(), 23);
  EXPECT_EQ(model.CursorColumn(), 1);
  EXPECT_EQ(model.CursorRow(), 1);
  EXPECT_EQ(model.TextAttr(), 0x0F);
  // Thirty line feeds are more than the window's 23 rows, so the text must scroll; the window's
  // bottom at row 23 keeps row 24 in place.
  rig.screen.Write(std::string(30, '\n'));  // later output scrolls above the status lines
  EXPECT_EQ(Row(rig, 24).substr(0, 10), "JOHN SMITH");
}

TEST(StatusLine, AnsiOnPutsTheCursorBackAndNeverReachesTheCaller) {
  DoorRig rig;
  rig.console.DoorWrite("\x1b[5;7Hhere");
  ShowStatusLine(rig.door, 0, 600, 0);
  // "here" starts at row 5, column 7, and its four letters leave the cursor at column 11.
  EXPECT_EQ(rig.screen.Model().CursorColumn(), 11);
  EXPECT_EQ(rig.screen.Model().CursorRow(), 5);
  EXPECT_EQ(rig.line.sent, "\x1b[5;7Hhere");
}

TEST(StatusLine, LauncherModeDrawsNothing) {
  DoorRig rig;
  rig.state.LauncherMode = true;
  // With ANSI off, drawing the status lines would clear the screen, so "keep" survives only if
  // nothing at all is done in launcher mode.
  rig.console.DoorToggleAnsi();
  rig.screen.Write("keep");
  ShowStatusLine(rig.door, 0, 600, 0);
  EXPECT_EQ(Row(rig, 1).substr(0, 4), "keep");
  EXPECT_EQ(Row(rig, 24), std::string(80, ' '));
}

}  // namespace
}  // namespace kerblo
