// The player's terminal closed under a local game, as a terminal window is
// closed on `make play`: the program the window ran passes no hang-up signal
// on (a shell that ignores it stands in for make here), so the door must see
// the hang-up on its own terminal, end the visit as for a lost carrier with the
// game in play recorded, and fireside must end with it.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "records/player_record.h"
#include "support/dialogue.h"
#include "support/door_texts.h"
#include "support/game_directory.h"
#include "support/kerblo_run.h"
#include "support/pty_session.h"
#include "support/record_fixture.h"
#include "support/scripted_player.h"

namespace kerblo::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::steady_clock;

constexpr milliseconds kNoticeTime(1000);

TEST(ProgramTerminalClosed, ClosingThePlayersTerminalAtTheTableEndsTheGameRecorded) {
  GameDirectory dir;
  PtySession::Options options;
  // The window's program: it ignores the hang-up and passes nothing on, and
  // fireside runs as its child, not in its place.
  options.program = "/bin/sh";
  options.args = {"-c", "trap '' HUP; \"$0\"; exit 0", dir.Fireside()};
  options.working_directory = dir.Path().string();
  std::string error;
  auto window = PtySession::Start(options, &error);
  ASSERT_NE(window, nullptr) << error;
  Dialogue talk(*window);
  ASSERT_TRUE(talk.Answer("Enter your name: ", "pat smith\r"));
  ASSERT_TRUE(talk.Answer("Pat Smith, is that correct? (Yes/No)", "y"));
  ASSERT_TRUE(talk.Answer("Was the above line in multiple colors and blinking? (Yes/No)", "y"));
  ASSERT_TRUE(talk.WaitFor(kMainMenuPrompt));

  // Novice: the game is in play at the caller's first turn.
  ScriptedPlayer player(*window, {.level = '4', .stop_at_own_turn = 1});
  player.StartGame();
  ASSERT_TRUE(PlayUntilDone({&player}, seconds(20)));
  ASSERT_EQ(player.ProgressSoFar(), ScriptedPlayer::Progress::kStopped);

  const auto closed = steady_clock::now();
  window->CloseTerminal();
  const auto status = window->WaitForExit(milliseconds(10000));
  const auto took = steady_clock::now() - closed;
  ASSERT_TRUE(status.has_value()) << "the door and fireside were still running";
  EXPECT_EQ(*status, ExitedWith(0));
  EXPECT_LT(took, kNoticeTime) << "the door ended "
                               << std::chrono::duration_cast<milliseconds>(took).count()
                               << " ms after the terminal closed";

  const std::vector<PlayerRecord> records = ReadRecordFile(dir.File("KERBLO.DAT"));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].UserName, "Pat Smith");
  EXPECT_EQ(records[0].Stats[4].Games, 1) << "the game in play is counted";
  EXPECT_LT(records[0].Stats[4].Score, 0) << "and scored as a loss";
  EXPECT_TRUE(FileExists(dir.File("KERBLO.BBS")));
  EXPECT_TRUE(FileExists(dir.File("KERBLO.ANS")));
}

TEST(ProgramTerminalClosed, AtABoardTheSysopsTerminalClosingLeavesTheCallerPlaying) {
  GameDirectory dir;
  PutCallerDoorFile(dir, "Ada Lovelace", 1, 2400, 2400);
  CallerLine caller;
  ASSERT_TRUE(caller.Ok());
  PtySession::Options options;
  options.program = "/bin/sh";
  options.args = {"-c", "trap '' HUP; \"$0\" DOOR.SYS 1; exit $?", dir.Kerblo()};
  options.working_directory = dir.Path().string();
  options.env = {caller.EnvFor(1)};
  std::string error;
  auto sysop = PtySession::Start(options, &error);
  ASSERT_NE(sysop, nullptr) << error;
  Dialogue talk(caller);
  ASSERT_TRUE(talk.WaitFor(kMainMenuPrompt));

  sysop->CloseTerminal();
  caller.ReadFor(milliseconds(300));
  EXPECT_FALSE(sysop->Status().has_value()) << "the door ended with the sysop's screen";
  // The caller goes on: the rankings, then out through the menu.
  ASSERT_TRUE(talk.Answer(kMainMenuPrompt, "V"));
  ASSERT_TRUE(talk.Answer("View wich rankings? ", "0"));
  ASSERT_TRUE(talk.Answer("[Pause]", " "));
  ASSERT_TRUE(talk.Answer(kMainMenuPrompt, "Q"));
  EXPECT_TRUE(caller.WaitForText("Thank you Ada Lovelace for playing Championship Kerblo!"));
  EXPECT_EQ(sysop->WaitForExit(), ExitedWith(0));
}

}  // namespace
}  // namespace kerblo::testing
