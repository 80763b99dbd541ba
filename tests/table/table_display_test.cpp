// The card table as the caller's terminal shows it: the byte stream of a drawing
// fed through a real terminal emulator and read back by row, column and colour;
// and the same table with ANSI off, as plain lines without an escape byte.
#include "table/table_display.h"

#include <gtest/gtest.h>

#include "support/game_rig.h"
#include "support/vterm_screen.h"
#include "terminal/cp437.h"

namespace kerblo {
namespace {

using testing::GameRig;
using testing::VtermScreen;

// PC colours as DoorColor numbers them.
constexpr int kBlack = 0, kGreen = 2, kCyan = 3, kRed = 4, kGrey = 7, kLightBlue = 9,
              kLightGreen = 10, kLightCyan = 11, kLightRed = 12, kYellow = 14, kWhite = 15;

// A Novice table, Fast Eddie to play, R7 on top.
void SetUpTable(GameRig& rig) {
  rig.table.Level = Level::kNovice;
  rig.table.CurrentSeat = 3;
  rig.table.Direction = 1;
  rig.table.Seats[1].Hand = "R5,GS,W,B0,W4,";
  rig.table.Seats[2].Hand = "G1,G2,";
  rig.table.Seats[3].Hand = "Y1,";
  rig.table.Seats[4].Hand = "B1,,B2,B3,";  // an empty entry is dropped when counted
  rig.table.TopIndex = 1;
  rig.table.Deck[1].card = 0x27;  // Ren 7
}

// A row's text left of the deck picture (columns 1 to 48), trailing blanks left off.
std::string LeftText(const VtermScreen& screen, int row) {
  std::string text;
  for (int column = 1; column <= 48; ++column) text += screen.CellAt(column, row).glyph;
  return text.erase(text.find_last_not_of(' ') + 1);
}

struct Drawn {
  explicit Drawn(GameRig& rig, bool full = true) {
    DrawTable(rig.game, full);
    ShowPrompt(rig.game);
    sent = rig.TakeSent();
    screen.FeedCp437(sent);
  }
  std::string sent;
  VtermScreen screen;
};

void ExpectCell(const VtermScreen& screen, int column, int row, const std::string& glyph, int fg,
                int bg) {
  const auto cell = screen.CellAt(column, row);
  EXPECT_EQ(cell.glyph, glyph) << "at " << column << "," << row;
  EXPECT_EQ(cell.PcForeground(), fg) << "at " << column << "," << row;
  EXPECT_EQ(cell.PcBackground(), bg) << "at " << column << "," << row;
}

// The colour of each character of a row's text from column first on.
void ExpectRun(const VtermScreen& screen, int row, int first, const std::string& text, int fg,
               int bg = kBlack) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int column = first + static_cast<int>(i);
    ExpectCell(screen, column, row, std::string(1, text[i]), fg, bg);
  }
}

TEST(TableDisplay, FullDrawingPutsEveryPartInItsRowAndColour) {
  GameRig rig(true);
  SetUpTable(rig);
  Drawn d(rig);
  const VtermScreen& s = d.screen;

  EXPECT_EQ(s.RowText(1), "");
  EXPECT_EQ(s.RowText(2).substr(0, 26), "Aunt Bertha has 2 card(s).");
  EXPECT_EQ(s.RowText(3).substr(0, 25), "Fast Eddie has 1 card(s).");
  EXPECT_EQ(s.RowText(4).substr(0, 25), "Silent Sam has 3 card(s).");
  EXPECT_EQ(s.RowText(5).substr(0, 25), "JOHN SMITH has 5 card(s).");
  EXPECT_EQ(rig.table.Seats[4].Hand, "B1,B2,B3,");
  EXPECT_EQ(LeftText(s, 6), "");
  EXPECT_EQ(LeftText(s, 7), "Whose turn: Fast Eddie");
  EXPECT_EQ(LeftText(s, 8), "Next turn : Silent Sam");
  EXPECT_EQ(s.RowText(11), "Top card is a Ren 7.");
  EXPECT_EQ(s.RowText(14), "Your hand is: R5, GS, W, B0, W4");
  EXPECT_EQ(s.RowText(18), "(60.0) What do you do? [?=Help]");
  EXPECT_EQ(s.RowText(24), "      NOVICE KERBLO:");

  // Counts: names cyan, the current seat white on red, the words light cyan.
  ExpectRun(s, 2, 1, "Aunt Bertha", kCyan);
  ExpectRun(s, 2, 12, " has ", kLightCyan);
  ExpectRun(s, 2, 17, "2", kCyan);
  ExpectRun(s, 2, 18, " card(s).", kLightCyan);
  ExpectRun(s, 3, 1, "Fast Eddie", kWhite, kRed);
  ExpectRun(s, 3, 11, " has ", kLightCyan);
  ExpectRun(s, 5, 1, "JOHN SMITH", kCyan);
  // Turn lines and the top card.
  ExpectRun(s, 7, 1, "Whose turn: ", kLightCyan);
  ExpectRun(s, 7, 13, "Fast Eddie", kCyan);
  ExpectRun(s, 8, 13, "Silent Sam", kCyan);
  ExpectRun(s, 11, 1, "Top card is a ", kLightCyan);
  ExpectRun(s, 11, 15, "Ren 7.", kLightRed);
  // The hand, each entry in its card's colour.
  ExpectRun(s, 14, 1, "Your hand is: ", kLightCyan);
  ExpectRun(s, 14, 15, "R5,", kLightRed);
  ExpectRun(s, 14, 19, "GS,", kLightGreen);
  ExpectRun(s, 14, 23, "W,", kWhite);
  ExpectRun(s, 14, 26, "B0,", kLightBlue);
  ExpectRun(s, 14, 30, "W4", kWhite);
  // The prompt with the minutes left in yellow, and the banner.
  ExpectRun(s, 18, 1, "(", kCyan);
  ExpectRun(s, 18, 2, "60.0", kYellow);
  ExpectRun(s, 18, 6, ") What do you do? [?=Help]", kCyan);
  ExpectRun(s, 24, 1, "      NOVICE KERBLO:", kWhite, kGreen);
  EXPECT_NE(d.sent.find("\x1b[24;1H\x1b[1;37m\x1b[42m      NOVICE KERBLO:\x1b[0m"),
            std::string::npos);
}

TEST(TableDisplay, DeckPictureAndTopCardPicture) {
  GameRig rig(true);
  SetUpTable(rig);
  Drawn d(rig);
  const VtermScreen& s = d.screen;
  // The draw pile: the name between four coloured bars, in a grey outline.
  ExpectRun(s, 6, 52, "KERBLO!", kWhite);
  for (int column : {50, 55, 60}) {
    ExpectCell(s, column, 4, "█", kYellow, kBlack);
    ExpectCell(s, column, 5, "█", kLightRed, kBlack);
    ExpectCell(s, column, 7, "█", kLightBlue, kBlack);
    ExpectCell(s, column, 8, "█", kLightGreen, kBlack);
    ExpectCell(s, column, 2, "▄", kGrey, kBlack);
    ExpectCell(s, column, 10, "▀", kGrey, kBlack);
  }
  for (int row = 3; row <= 9; ++row) {
    ExpectCell(s, 49, row, "▐", kGrey, kBlack);
    ExpectCell(s, 61, row, "▌", kGrey, kBlack);
    // The white card beside it, framed in black on white.
    ExpectCell(s, 62, row, "▌", kBlack, kGrey);
    ExpectCell(s, 74, row, "▐", kBlack, kGrey);
    ExpectCell(s, 73, row, " ", kBlack, kGrey);
  }
  ExpectCell(s, 63, 2, "▄", kGrey, kBlack);
  ExpectCell(s, 73, 2, "▄", kGrey, kBlack);
  ExpectCell(s, 63, 10, "▀", kGrey, kBlack);
  ExpectCell(s, 73, 10, "▀", kGrey, kBlack);
  ExpectCell(s, 75, 5, " ", kGrey, kBlack);

  // The top card on it: its short name, then the picture of a 7, in light red.
  ExpectRun(s, 3, 63, "R7 ", kLightRed, kGrey);
  const char* seven[6] = {"▄▄▄▄▄▄▄", "     ▄█", "    ▄█ ", "   ▄█  ", "   █   ", "       "};
  for (int row = 0; row < 6; ++row) {
    const std::string expected = seven[row];
    std::string shown;
    for (int column = 65; column <= 71; ++column) {
      const auto cell = s.CellAt(column, 4 + row);
      shown += cell.glyph;
      EXPECT_EQ(cell.PcForeground(), kLightRed) << column << "," << 4 + row;
      EXPECT_EQ(cell.PcBackground(), kGrey) << column << "," << 4 + row;
    }
    EXPECT_EQ(shown, expected) << "row " << 4 + row;
  }
}

// The picture rows 4 to 9 at columns 65 to 71, as text.
std::vector<std::string> FaceOf(Card card) {
  GameRig rig(true);
  DrawCardFace(rig.console, card);
  VtermScreen screen;
  screen.FeedCp437(rig.TakeSent());
  std::vector<std::string> rows;
  for (int row = 4; row <= 9; ++row) {
    std::string text;
    for (int column = 65; column <= 71; ++column) text += screen.CellAt(column, row).glyph;
    rows.push_back(text);
  }
  return rows;
}

TEST(TableDisplay, CardFacesByValueAndByWildCode) {
  using Rows = std::vector<std::string>;
  const std::string blank = "       ";
  const struct {
    Card card;
    Rows rows;
  } cases[] = {
      {0x00, {" ▄▄▄▄▄ ", "▐█   █▌", "▐█   █▌", "▐█   █▌", " ▀▀▀▀▀ ", "Mystery"}},
      {0x43, {" ▄▄▄▄▄ ", "     ██", "  ▀▀▀██", "     ██", " ▀▀▀▀▀ ", blank}},
      {0x1A, {"▄█████▄", "██     ", "▀█████▄", "     ██", "▀█████▀", " Skip  "}},
      {0x3B, {"▐████▄ ", "▐█   █▌", "▐█▀▀▀█ ", "▐█   █▌", "▐████▀ ", "Back-Up"}},
      {0x2C, {"Take 2!", "■■■■■■■", "Take 2!", "Take 2!", "■■■■■■■", "Take 2!"}},
      {0x50, {blank, "■■■■■■■", " WILD  ", "KERBLO!", "■■■■■■■", blank}},
      {0x54, {"Take 4!", "■■■■■■■", " WILD  ", "KERBLO!", "■■■■■■■", "Take 4!"}},
      // No picture: a W code that is no card, a value past Take 2, no colour.
      {0x55, Rows(6, blank)},
      {0x2D, Rows(6, blank)},
      {0x65, Rows(6, blank)},
  };
  for (const auto& c : cases) EXPECT_EQ(FaceOf(c.card), c.rows) << int{c.card};
}

TEST(TableDisplay, NextTurnFollowsTheDirectionAndTheCallerStandsOutByName) {
  GameRig rig(true);
  SetUpTable(rig);
  rig.table.CurrentSeat = 4;
  EXPECT_EQ(LeftText(Drawn(rig).screen, 8), "Next turn : You");

  rig.table.CurrentSeat = 1;
  rig.table.Direction = -1;
  Drawn d(rig);
  EXPECT_EQ(LeftText(d.screen, 8), "Next turn : Silent Sam");
  EXPECT_EQ(LeftText(d.screen, 7), "Whose turn: *** YOU ***");
  ExpectRun(d.screen, 7, 13, "*** YOU ***", kWhite);
  ExpectRun(d.screen, 5, 1, "JOHN SMITH", kWhite, kRed);
  ExpectRun(d.screen, 3, 1, "Fast Eddie", kCyan);
}

TEST(TableDisplay, EmptyTextHandLeavesItsLabelWithoutTheColon) {
  GameRig rig(true);
  SetUpTable(rig);
  rig.table.Seats[1].Hand = "";
  Drawn d(rig);
  EXPECT_EQ(d.screen.RowText(14), "Your hand is");
  EXPECT_EQ(d.screen.RowText(5).substr(0, 25), "JOHN SMITH has 0 card(s).");
}

TEST(TableDisplay, RedrawInPlaceWritesOverTheTableAndErasesTheHandArea) {
  GameRig rig(true);
  SetUpTable(rig);
  rig.table.Seats[1].Hand = "R1,R2,R3,R4,R5,R6,R7,R8,R9,";
  VtermScreen screen;
  DrawTable(rig.game, true);
  ShowPrompt(rig.game);
  rig.console.DoorWriteLn("[Fast Eddie plays]");  // a turn's messages follow the prompt
  rig.console.DoorWriteLn("Fast Eddie played a Skip!");
  screen.FeedCp437(rig.TakeSent());
  ASSERT_EQ(screen.RowText(18), "(60.0) What do you do? [?=Help] [Fast Eddie plays]");
  ASSERT_EQ(screen.RowText(19), "Fast Eddie played a Skip!");

  rig.table.Seats[1].Hand = "G1,";
  rig.table.CurrentSeat = 2;
  DrawTable(rig.game, false);
  const std::string sent = rig.TakeSent();
  EXPECT_EQ(sent.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(sent.find("KERBLO!"), std::string::npos);  // neither banner nor deck again
  screen.FeedCp437(sent);
  EXPECT_EQ(screen.RowText(14), "Your hand is: G1");
  EXPECT_EQ(LeftText(screen, 7), "Whose turn: Aunt Bertha");
  for (int row = 15; row <= 23; ++row) EXPECT_EQ(screen.RowText(row), "") << row;
  EXPECT_EQ(screen.RowText(24), "      NOVICE KERBLO:");
  ExpectCell(screen, 52, 6, "K", kWhite, kBlack);
}

// Eighteen cards: seventeen on rows 16 and 17, the eighteenth at column 2, row 14.
constexpr const char* kEighteen = "R1,B2,Y3,G4,W,W4,RS,BB,YT,G0,R9,B8,Y7,G6,R5,B4,GT,YS,";

TEST(TableDisplay, GraphicHandVariantOneIsAGreyFrameWithTheNameOnWhite) {
  GameRig rig(true);
  SetUpTable(rig);
  rig.game.view.GraphicHand = true;
  rig.game.view.WhiteCardFace = true;
  rig.table.Seats[1].Hand = kEighteen;
  Drawn d(rig);
  const VtermScreen& s = d.screen;
  EXPECT_EQ(s.FindRow("Your hand is"), 0);
  // Card 1 at column 1: grey top edge on row 16, its name on row 17 on white.
  ExpectCell(s, 1, 16, " ", kGrey, kBlack);
  ExpectCell(s, 2, 16, "▄", kGrey, kBlack);
  ExpectCell(s, 1, 17, "▐", kGrey, kBlack);
  ExpectRun(s, 17, 2, "R1 ", kLightRed, kGrey);
  // Card 2 covers card 1 from column 5 on.
  ExpectRun(s, 17, 6, "B2", kLightBlue, kGrey);
  ExpectCell(s, 5, 17, "▐", kGrey, kBlack);
  // Card 17 at column 65 is seen whole.
  ExpectCell(s, 66, 16, "▄", kGrey, kBlack);
  ExpectCell(s, 76, 16, "▄", kGrey, kBlack);
  ExpectCell(s, 65, 17, "▐", kGrey, kBlack);
  ExpectRun(s, 17, 66, "GT         ", kLightGreen, kGrey);
  ExpectCell(s, 77, 17, "▌", kGrey, kBlack);
  // Card 18 starts the next row up, one column further right.
  ExpectCell(s, 2, 14, " ", kGrey, kBlack);
  ExpectCell(s, 3, 14, "▄", kGrey, kBlack);
  ExpectCell(s, 2, 15, "▐", kGrey, kBlack);
  ExpectRun(s, 15, 3, "YS         ", kYellow, kGrey);
  ExpectCell(s, 14, 15, "▌", kGrey, kBlack);
  EXPECT_EQ(s.RowText(18), "(60.0) What do you do? [?=Help]");
}

TEST(TableDisplay, GraphicHandVariantTwoIsAFrameInTheCardsColourOnBlack) {
  GameRig rig(true);
  SetUpTable(rig);
  rig.game.view.GraphicHand = true;
  rig.game.view.WhiteCardFace = false;
  rig.table.Seats[1].Hand = kEighteen;
  Drawn d(rig);
  const VtermScreen& s = d.screen;
  ExpectCell(s, 1, 16, "▐", kLightRed, kBlack);
  ExpectCell(s, 2, 16, "▀", kLightRed, kBlack);
  ExpectCell(s, 1, 17, "▐", kLightRed, kBlack);
  ExpectRun(s, 17, 2, "R1", kLightRed, kBlack);
  ExpectCell(s, 65, 16, "▐", kLightGreen, kBlack);
  ExpectCell(s, 77, 16, "▌", kLightGreen, kBlack);
  ExpectRun(s, 17, 66, "GT", kLightGreen, kBlack);
  ExpectCell(s, 77, 17, "▌", kLightGreen, kBlack);
  ExpectCell(s, 2, 14, "▐", kYellow, kBlack);
  ExpectRun(s, 15, 3, "YS", kYellow, kBlack);
}

TEST(TableDisplay, AnsiOffSendsPlainLinesWithoutOneEscapeByte) {
  GameRig rig(false);
  SetUpTable(rig);
  DrawTable(rig.game, true);
  ShowPrompt(rig.game);
  const std::string sent = rig.TakeSent();
  EXPECT_EQ(sent.find('\x1b'), std::string::npos);
  EXPECT_EQ(sent,
            "\n\r"
            "Aunt Bertha has 2 card(s).   \n\r"
            "Fast Eddie has 1 card(s).   \n\r"
            "Silent Sam has 3 card(s).   \n\r"
            "JOHN SMITH has 5 card(s).   \n\r"
            "\n\r"
            "Whose turn: Fast Eddie              \n\r"
            "Next turn : Silent Sam          \n\r"
            "Top card is a Ren 7.            \n\r"
            "\n\r"
            "Your hand is: R5, GS, W, B0, W4, \b \b\b \b\n\r"
            "(60.0) What do you do? [?=Help] ");
}

}  // namespace
}  // namespace kerblo
