// A player at the PC, from fireside's first question to its goodbye: the name,
// the colour test, a whole game of kerblo in launcher mode, the rankings and the
// help text, and what the visit leaves on disk. Then a second start, which
// offers the name found in FIRESIDE.SYS.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "doorfile/door_file.h"
#include "records/player_record.h"
#include "support/bulletin_reader.h"
#include "support/dialogue.h"
#include "support/game_directory.h"
#include "support/pty_session.h"
#include "support/record_fixture.h"
#include "support/scripted_player.h"
#include "support/visit_files.h"

namespace kerblo::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

const char kMenu[] = "[**] MAIN MENU: ";

std::unique_ptr<PtySession> StartFireside(const GameDirectory& dir) {
  PtySession::Options options;
  options.program = dir.Fireside();
  options.working_directory = dir.Path().string();
  std::string error;
  auto session = PtySession::Start(options, &error);
  EXPECT_NE(session, nullptr) << error;
  return session;
}

std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::size_t LineCount(const std::string& text) {
  std::size_t lines = 0;
  for (const char c : text) lines += c == '\n';
  if (!text.empty() && text.back() != '\n') ++lines;
  return lines;
}

TEST(ProgramFiresideVisit, FirstStartPlaysAGameViewsRankingsAndHelpAndSavesEverything) {
  GameDirectory dir;
  auto fireside = StartFireside(dir);
  ASSERT_NE(fireside, nullptr);
  const VtermScreen& screen = fireside->Screen();
  Dialogue talk(*fireside);

  // The name, typed untidily, comes back tidied.
  ASSERT_TRUE(talk.Answer("Enter your name: ", "  jOHN   smITH \r"));
  ASSERT_TRUE(talk.Answer("John Smith, is that correct? (Yes/No)", "y"));
  // The colour test line reaches the terminal as it is, so the terminal shows
  // TEST four times in its colours.
  ASSERT_TRUE(talk.Answer("Was the above line in multiple colors and blinking? (Yes/No)", "y"));
  const int test_row = screen.FindRow("TEST TEST TEST TEST");
  ASSERT_GT(test_row, 0) << screen.Text();
  EXPECT_EQ(screen.CellAt(1, test_row).PcBackground(), 4);
  EXPECT_EQ(screen.CellAt(6, test_row).PcBackground(), 2);
  EXPECT_EQ(screen.CellAt(11, test_row).PcBackground(), 1);
  EXPECT_EQ(screen.CellAt(16, test_row).PcBackground(), 5);
  EXPECT_TRUE(screen.CellAt(16, test_row).blink);

  // The game in launcher mode, for a first-time player.
  ASSERT_TRUE(talk.WaitFor(kMenu));
  EXPECT_TRUE(screen.Seen("KERBLO: Fireside Mode Selected."));
  EXPECT_FALSE(screen.Seen("Active at"));
  EXPECT_TRUE(screen.Seen("Creating information for first time player!"));
  EXPECT_TRUE(screen.Contains("      <Q>uit to DOS"));

  // One whole game at Championship.
  constexpr int kLevel = 2;
  ScriptedPlayer player(*fireside, {.level = '0' + kLevel, .graphic_hand = false});
  std::int32_t score = 0;
  ASSERT_TRUE(PlayWholeGame(player, score, seconds(20)));
  const bool won = player.CallerWon("John Smith");
  EXPECT_EQ(won, score > 0);
  const PlayerRecord expected = AfterGames("John Smith", kLevel, {score});
  const std::vector<std::string> rows = BulletinRows(expected);

  // The rankings at that level: the player's row in the table and as its own.
  talk.Mark();
  fireside->Type(" ");
  ASSERT_TRUE(talk.Answer(kMenu, "v"));
  ASSERT_TRUE(talk.Answer("View wich rankings? ", std::string(1, '0' + kLevel)));
  ASSERT_TRUE(talk.WaitFor("[Pause]"));
  const int stats_row = screen.FindRow("Your stats:");
  ASSERT_GT(stats_row, 0) << screen.Text();
  EXPECT_EQ(screen.RowText(stats_row + 1), TrimRight(rows[kLevel]));
  // The view starts on a cleared screen, at its top.
  EXPECT_EQ(screen.FindRow("[View Rankings]"), 1) << screen.Text();
  EXPECT_EQ(screen.RowText(3),
            "User Name           Experience     Games     Wins      Score     Average   High");
  EXPECT_EQ(screen.RowText(4), TrimRight(rows[kLevel]));
  EXPECT_EQ(screen.RowText(5), "") << "one player only";

  // The help text read to its end, Yes to every question.
  ASSERT_TRUE(talk.Answer("[Pause]", " "));
  ASSERT_TRUE(talk.Answer(kMenu, "h"));
  const std::size_t lines_per_page = LauncherDefaults("").PageLength - 1;
  const std::string help = GameDirectory::HelpText();
  const std::size_t questions_expected = LineCount(help) / lines_per_page;
  const std::string last_line = "Good luck, and watch out for Aunt Bertha's garlic chicken!";
  ASSERT_NE(help.find(last_line), std::string::npos) << "the shipped help text changed";
  std::size_t questions = 0;
  for (;;) {
    const bool asked = fireside->WaitUntil(
        [&] {
          const std::string tail = PlainTail(talk.SinceLastAnswer());
          return tail.ends_with("Continue? (Yes/No)") || tail.ends_with("[Pause]");
        },
        seconds(10));
    ASSERT_TRUE(asked) << screen.Text();
    if (PlainTail(talk.SinceLastAnswer()).ends_with("[Pause]")) break;
    ++questions;
    ASSERT_LE(questions, questions_expected) << screen.Text();
    // A page fills the screen exactly: its header on the top row, the question
    // on the bottom one.
    EXPECT_EQ(screen.RowText(1), std::string(65, ' ') + "Page " + std::to_string(questions))
        << screen.Text();
    EXPECT_EQ(screen.RowText(25), "Continue? (Yes/No)") << screen.Text();
    // The help text fills its pages exactly: its last line ends the last full page.
    if (questions == questions_expected) {
      EXPECT_TRUE(screen.Contains(last_line)) << screen.Text();
    }
    talk.Mark();
    fireside->Type("y");
  }
  EXPECT_EQ(questions, questions_expected);
  EXPECT_TRUE(screen.Contains("End of File."));
  EXPECT_TRUE(screen.Contains("Page " + std::to_string(questions_expected + 1)));

  // Out through the menu, and fireside says goodbye.
  ASSERT_TRUE(talk.Answer("[Pause]", " "));
  ASSERT_TRUE(talk.Answer(kMenu, "q"));
  ASSERT_TRUE(fireside->WaitForText("Thank you for using Fireside Kerblo!"));
  EXPECT_EQ(fireside->WaitForExit(), ExitedWith(0));
  EXPECT_TRUE(screen.Seen("Thank you John Smith for playing Championship Kerblo!"));

  // FIRESIDE.SYS: the defaults with the name and the colour answer.
  DoorInfo written = LauncherDefaults("John Smith");
  written.GraphicsMode = "GR";
  EXPECT_EQ(dir.Get("FIRESIDE.SYS"), FormatDoorFile(written));
  // KERBLO.DAT: the one player, one game at the level, the score the screen showed.
  EXPECT_EQ(Describe(ReadRecordFile(dir.File("KERBLO.DAT"))),
            Describe(std::vector<PlayerRecord>{expected}));
  EXPECT_EQ(dir.Get("KERBLO.DAT").size(), 81u);
  // Both bulletins list the player in every table.
  EXPECT_TRUE(BulletinsList(dir, {expected}));
  RecordProperty("game_score", score);
}

// A FIRESIDE.SYS from an earlier start, edited by hand since.
DoorInfo EarlierDoorFile() {
  DoorInfo info = LauncherDefaults("John Smith");
  info.GraphicsMode = "GR";
  info.SecondsLeft = 1234;
  info.MinutesLeft = 20;
  info.CallingFrom = "Under The Stairs";
  return info;
}

TEST(ProgramFiresideVisit, SecondStartOffersTheNameAndOnlySpacesEndSilently) {
  GameDirectory dir;
  const std::string earlier = FormatDoorFile(EarlierDoorFile());
  dir.Put("FIRESIDE.SYS", earlier);
  auto fireside = StartFireside(dir);
  ASSERT_NE(fireside, nullptr);
  const VtermScreen& screen = fireside->Screen();
  Dialogue talk(*fireside);

  const std::string offer = "The name John Smith was found.  Use this? (Yes/No)";
  ASSERT_TRUE(talk.WaitFor(offer));
  const int row = screen.FindRow(offer);
  ASSERT_GT(row, 0) << "the offer and its (Yes/No) on one line:\n" << screen.Text();
  EXPECT_EQ(screen.RowText(row), offer);

  // No asks for a new name; only spaces end fireside without a word.
  ASSERT_TRUE(talk.Answer(offer, "n"));
  ASSERT_TRUE(talk.Answer("Enter your name: ", "     \r"));
  EXPECT_EQ(fireside->WaitForExit(), ExitedWith(0));
  const std::string after = PlainTail(talk.SinceLastAnswer(), 400);
  EXPECT_EQ(after.find("Saving information"), std::string::npos) << after;
  EXPECT_EQ(after.find("Thank you"), std::string::npos) << after;
  EXPECT_EQ(dir.Get("FIRESIDE.SYS"), earlier);
  EXPECT_FALSE(FileExists(dir.File("KERBLO.DAT"))) << "the game never ran";
}

TEST(ProgramFiresideVisit, SecondStartWithTheNameKeptFindsThePlayerAndAsksTheColoursAgain) {
  GameDirectory dir;
  const DoorInfo earlier = EarlierDoorFile();
  dir.Put("FIRESIDE.SYS", FormatDoorFile(earlier));
  std::vector<PlayerRecord> players{LevelPlayer("Pat Jones", 1, 3, 1, 4, 9),
                                    LevelPlayer("John Smith", 3, 4, 2, 30, 12)};
  players[1].Experience = 3;
  WriteRecordFile(dir.File("KERBLO.DAT"), players);
  const std::string records = dir.Get("KERBLO.DAT");
  auto fireside = StartFireside(dir);
  ASSERT_NE(fireside, nullptr);
  const VtermScreen& screen = fireside->Screen();
  Dialogue talk(*fireside);

  ASSERT_TRUE(talk.Answer("The name John Smith was found.  Use this? (Yes/No)", "y"));
  // Yes skips the name question; the colour test is asked again, and No gives
  // the game without ANSI.
  ASSERT_TRUE(talk.Answer("Was the above line in multiple colors and blinking? (Yes/No)", "n"));
  EXPECT_FALSE(screen.Seen("Enter your name: "));
  ASSERT_TRUE(fireside->WaitForText("Loading information for John Smith...Done!"));
  ASSERT_TRUE(fireside->WaitForText("[**] MAIN MENU:"));
  fireside->Type("q");
  ASSERT_TRUE(fireside->WaitForText("Thank you for using Fireside Kerblo!"));
  EXPECT_EQ(fireside->WaitForExit(), ExitedWith(0));

  // The hand-edited values stay; only the colour answer is new.
  DoorInfo expected = earlier;
  expected.GraphicsMode = "NG";
  EXPECT_EQ(dir.Get("FIRESIDE.SYS"), FormatDoorFile(expected));
  // The player was found, not added, and saved as it was.
  EXPECT_EQ(dir.Get("KERBLO.DAT"), records);
  // Fireside-run visits end normally, so the bulletins are written for both.
  EXPECT_TRUE(BulletinsList(dir, players));
}

}  // namespace
}  // namespace kerblo::testing
