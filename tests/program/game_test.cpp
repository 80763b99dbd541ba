// The built kerblo in launcher mode on a pty: the scripted player reads the table
// off the screen, lays a playable card each turn (or draws), hurries the
// computer players with the space bar, and quits from the menu after the game.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/door_texts.h"
#include "support/kerblo_run.h"
#include "support/pty_session.h"
#include "support/scratch_dir.h"
#include "support/scripted_player.h"

namespace kerblo::testing {
namespace {

TEST(ProgramGame, LauncherModePlaysAWholeGameAndQuitsFromTheMenu) {
  ScratchDir dir;
  PutLauncherDoorFile(dir, "JOHN SMITH", "GR");
  auto session = StartKerblo({"FIRESIDE.SYS", "1", "@Fireside"}, dir.Path());
  ASSERT_NE(session, nullptr);

  ASSERT_TRUE(session->WaitForText("[**] MAIN MENU:"));
  // Insane: the computer players wait for nobody; the hand as text.
  ScriptedPlayer player(*session, {.level = '1', .graphic_hand = false});
  player.StartGame();
  ASSERT_TRUE(PlayUntilDone({&player}, std::chrono::seconds(20)));
  ASSERT_EQ(player.ProgressSoFar(), ScriptedPlayer::Progress::kGameOver);

  const std::string& out = session->Output();
  EXPECT_NE(out.find(" is the winner!"), std::string::npos);
  EXPECT_TRUE(player.GameScore().has_value());
  EXPECT_GT(player.CardsLaid(), 0);
  // The pause after the game, the menu again, and out.
  session->Type(" ");
  ASSERT_TRUE(
      session->WaitUntil([&] { return PlainTail(session->Output()).ends_with(kMainMenuPrompt); },
                         std::chrono::milliseconds(10000)))
      << session->Screen().Text();
  session->Type("q");
  EXPECT_EQ(session->WaitForExit(), ExitedWith(0));
  EXPECT_TRUE(session->Screen().Contains("Thank you JOHN SMITH for playing Championship Kerblo!"));
  RecordProperty("cards_laid", player.CardsLaid());
  RecordProperty("cards_drawn", player.CardsDrawn());
  RecordProperty("steps", player.Steps());
}

}  // namespace
}  // namespace kerblo::testing
