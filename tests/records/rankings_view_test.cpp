// Rankings rows as the caller receives them, and the whole view on a fake line.
#include "records/rankings_view.h"

#include <gtest/gtest.h>

#include <string>

#include "support/door_rig.h"
#include "support/record_fixture.h"
#include "terminal/ansi.h"
#include "terminal/cp437.h"

namespace kerblo {
namespace {

using testing::DoorRig;
using testing::LevelPlayer;
using testing::Player;
using testing::ScratchDir;
using testing::WithoutSequences;

// Checks the rankings screen byte for byte, first single rows from ShowRankLine and then the whole
// of ViewRankings. A DoorRig supplies the console and a line on which keys are typed beforehand,
// and TakeSent hands back what the caller would receive. Where colours matter the raw bytes are
// compared; elsewhere WithoutSequences strips them so that only the text counts. The view tests
// also look at the record file, because ViewRankings saves the caller's record before it reads the
// list.
std::string C(int color) { return ansi::Color(color); }

TEST(ShowRankLine, ExperienceRow) {
  DoorRig rig;
  // Key 0 ends the row with a title in place of the level columns; 1234 lies in the band from 1000
  // to 1999.
  ShowRankLine(rig.console, Player("John Smith", 1234), 0);
  EXPECT_EQ(rig.TakeSent(),
            C(15) + "John Smith          " + C(11) + "1,234          " + C(12) + "Mr. Kerblo\n\r");
}

TEST(ShowRankLine, LevelRows) {
  // Average is score divided by games with the fraction dropped: 480 / 12 gives 40 and -15 / 2
  // gives -7. With no games there is nothing to divide by, and the row ends after the games
  // column. The last column is four characters wide, so a high score of 1,000 loses its final
  // digit while the same number fits under Average.
  const struct {
    const char* why;
    PlayerRecord record;
    std::string expected;
  } cases[] = {
      {"all columns", LevelPlayer("Ann", 3, 12, 5, 480, 150),
       C(15) + "Ann                 " + C(11) + "0              " + C(9) + "12        " + C(10) +
           "5         " + C(12) + "480       " + C(14) + "40        " + C(15) + "150 \n\r"},
      {"no games stops after the games column", Player("Bob", 70),
       C(15) + "Bob                 " + C(11) + "70             " + C(9) + "0         \n\r"},
      {"negative average truncated toward zero", LevelPlayer("Cy", 3, 2, 0, -15, 0),
       C(15) + "Cy                  " + C(11) + "0              " + C(9) + "2         " + C(10) +
           "0         " + C(12) + "-15       " + C(14) + "-7        " + C(15) + "0   \n\r"},
      {"high score of 1,000 shows four characters", LevelPlayer("Di", 3, 1, 1, 1000, 1000),
       C(15) + "Di                  " + C(11) + "0              " + C(9) + "1         " + C(10) +
           "1         " + C(12) + "1,000     " + C(14) + "1,000     " + C(15) + "1,00\n\r"},
      {"name cut to 19", LevelPlayer("Abcdefghijklmnopqrstuvwxyz", 3, 1, 1, 9, 9),
       C(15) + "Abcdefghijklmnopqrs " + C(11) + "0              " + C(9) + "1         " + C(10) +
           "1         " + C(12) + "9         " + C(14) + "9         " + C(15) + "9   \n\r"},
  };
  for (const auto& c : cases) {
    // A new rig for each case keeps colour and output of one row out of the next.
    DoorRig rig;
    ShowRankLine(rig.console, c.record, 3);
    EXPECT_EQ(rig.TakeSent(), c.expected) << c.why;
  }
}

TEST(ShowRankLine, NoSequencesWithAnsiOff) {
  DoorRig rig;
  // The rig starts with ANSI on, so one toggle turns it off. The padding must stay, as the columns
  // depend on it and not on cursor movements.
  rig.console.DoorToggleAnsi();
  ShowRankLine(rig.console, LevelPlayer("Ann", 1, 2, 1, 30, 30), 1);
  EXPECT_EQ(rig.TakeSent(),
            "Ann                 0              2         1         30        15        30  \n\r");
}

class ViewRankingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::WriteRecordFile(files.RecordPath(),
                             {LevelPlayer("Aunt Bea", 2, 5, 3, 200, 90), Player("JOHN SMITH", 3),
                              LevelPlayer("Eddie", 2, 4, 3, 150, 80)});
    // The file holds this caller with experience 3 and no games, while current has 12 and three
    // games at level 2. The new numbers can appear in the list only if they are saved first.
    current = Player("JOHN SMITH", 12);
    current.Stats[2] = LevelStats{3, 3, 240, 100};
  }

  ScratchDir dir;
  ShareState share;
  RecordFiles files{dir.Path().string(), share};
  DoorRig rig;
  PlayerRecord current;
};

TEST_F(ViewRankingsTest, ChampionshipListIncludesTheCallersUnsavedGames) {
  // The keys 9 and x are not choices, so they are passed over without an echo and 2 picks
  // Championship.
  rig.line.Type("9x2");
  ASSERT_TRUE(ViewRankings(rig.door, files, current).Ok());
  const std::string rule79 = [] {
    std::string r;
    // The literal is several bytes in UTF-8 but one byte in CP437, so the line is built from
    // converted characters to come out 79 bytes long.
    for (int i = 0; i < 79; ++i) r += Cp437FromUtf8("═");
    return r;
  }();
  // The three players have three wins each, so fewer games decide: 3, 4, then 5. Aunt Bea comes
  // last although her score of 200 beats Eddie's 150. Eddie's average is 150 / 4, shown as 37.
  const std::string expected =
      "View Rankings.\n\r\n\r\n\r"
      "   0:Experience\n\r   1:Insane\n\r   2:Championship\n\r   3:Intermediate\n\r"
      "   4:Novice\n\r\n\r"
      "View wich rankings? Championship.\n\r"
      "\n\r\n\r\n\r" +
      Cp437FromUtf8("═══════════════════════════════[View Rankings]═════════════════[") +
      "Championship" + Cp437FromUtf8("]══") +
      "\n\r\n\r"
      "User Name           Experience     Games     Wins      Score     Average   High\n\r"
      "JOHN SMITH          12             3         3         240       80        100 \n\r"
      "Eddie               0              4         3         150       37        80  \n\r"
      "Aunt Bea            0              5         3         200       40        90  \n\r"
      "\n\rYour stats: \n\r"
      "JOHN SMITH          12             3         3         240       80        100 \n\r" +
      rule79 + "\n\r\n\r\n\r";
  const std::string sent = rig.TakeSent();
  EXPECT_EQ(WithoutSequences(sent), expected);
  // The clear-screen sequence is gone from the stripped text, so it has to be looked for in the
  // raw bytes.
  EXPECT_NE(sent.find(ansi::ClearScreen()), std::string::npos);

  // The caller's record reached the file before the list was read.
  const auto stored = testing::ReadRecordFile(files.RecordPath());
  // Three records, with the caller still at index 1, show that the save replaced the old record
  // and did not append one.
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[1].Experience, 12);
  EXPECT_EQ(stored[1].Stats[2].Wins, 3);
}

TEST_F(ViewRankingsTest, EveryPartIsWrittenInItsColour) {
  rig.line.Type("4");
  ASSERT_TRUE(ViewRankings(rig.door, files, current).Ok());
  const std::string sent = rig.TakeSent();
  std::string rule79;
  for (int i = 0; i < 79; ++i) rule79 += Cp437FromUtf8("═");
  // The choices and the prompt, up to the clear screen; the heading line is left
  // in the colour the main menu set.
  const std::string choices = "View Rankings.\n\r\n\r\n\r" + C(15) + "   0:Experience\n\r" + C(9) +
                              "   1:Insane\n\r" + C(12) + "   2:Championship\n\r" + C(14) +
                              "   3:Intermediate\n\r" + C(10) + "   4:Novice\n\r\n\r" + C(3) +
                              "View wich rankings? " + C(10) + "Novice.\n\r\n\r\n\r\n\r" +
                              ansi::ClearScreen();
  EXPECT_EQ(sent.substr(0, choices.size()), choices);
  // The level name is centred in twelve columns: Novice gets three spaces on each side, while
  // Championship fills the field. That keeps the bar equally long for both.
  const std::string bar =
      C(3) + Cp437FromUtf8("═══════════════════════════════[") + C(11) + "View Rankings" + C(3) +
      Cp437FromUtf8("]═════════════════[") + C(14) + "   Novice   " + C(3) + Cp437FromUtf8("]══") +
      "\n\r\n\r" +
      "User Name           Experience     Games     Wins      Score     Average   "
      "High\n\r";
  EXPECT_NE(sent.find(ansi::ClearScreen() + bar), std::string::npos);
  // The caller has no games at level 4, so this row also stops after the games column.
  const std::string own_row =
      C(15) + "JOHN SMITH          " + C(11) + "12             " + C(9) + "0         \n\r";
  const std::string ending =
      "\n\r" + C(3) + "Your stats: \n\r" + own_row + C(3) + rule79 + "\n\r\n\r\n\r";
  // Without this check a short output would make the subtraction wrap around, and substr would
  // throw instead of reporting a failed test.
  ASSERT_GE(sent.size(), ending.size());
  EXPECT_EQ(sent.substr(sent.size() - ending.size()), ending);
}

TEST_F(ViewRankingsTest, ExperienceListHasTitles) {
  rig.line.Type("0");
  ASSERT_TRUE(ViewRankings(rig.door, files, current).Ok());
  const std::string text = WithoutSequences(rig.TakeSent());
  // The echo for Experience ends without the full stop that follows the level names.
  EXPECT_NE(text.find("View wich rankings? Experience\n\r"), std::string::npos);
  EXPECT_NE(text.find("[ Experience ]"), std::string::npos);
  // Eddie and Aunt Bea tie at 0, and Eddie, stored later, is listed first. This follows from how
  // the sort leaves equal records.
  EXPECT_NE(text.find("User Name           Experience     Title\n\r"
                      "JOHN SMITH          12             Kerblo Novice\n\r"
                      "Eddie               0              Burnt Garlic Chicken (Below Novice)\n\r"),
            std::string::npos);
}

TEST_F(ViewRankingsTest, LeavingDuringTheChoiceShowsNoListAndSavesNothing) {
  const std::string before = testing::ReadBytes(files.RecordPath());
  // The carrier is gone before a key arrives. ViewRankings still returns Ok, and the caller has to
  // look at LeaveNow to learn that the visit is over.
  rig.line.carrier = false;
  ASSERT_TRUE(ViewRankings(rig.door, files, current).Ok());
  EXPECT_TRUE(rig.state.LeaveNow);
  const std::string text = WithoutSequences(rig.TakeSent());
  EXPECT_EQ(text.find("User Name"), std::string::npos);
  EXPECT_EQ(testing::ReadBytes(files.RecordPath()), before);
}

}  // namespace
}  // namespace kerblo
