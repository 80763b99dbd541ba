// kerblo as a BBS runs it: the caller on a line (a pty whose master the test
// holds), the sysop's screen on a second pty. A caller plays with ANSI and the
// graphic hand and then hangs up in the middle of a game; two callers on two
// nodes play at once in one directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "doorfile/door_file.h"
#include "records/player_record.h"
#include "support/dialogue.h"
#include "support/door_texts.h"
#include "support/game_directory.h"
#include "support/kerblo_run.h"
#include "support/pty_session.h"
#include "support/record_fixture.h"
#include "support/scripted_player.h"
#include "support/visit_files.h"
#include "terminal/text_util.h"

namespace kerblo::testing {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// The door file a BBS writes for a caller who came in at 2400 bps on COM<port>,
// with an hour left and ANSI graphics.
void PutDoorFile(const GameDirectory& dir, const std::string& file_name, int port,
                 const std::string& caller, int node) {
  DoorInfo info = BbsCallerDoorInfo(caller, port);
  info.NodeNumber = static_cast<std::uint16_t>(node);
  dir.Put(file_name, FormatDoorFile(info));
}

// kerblo on its own pty (the sysop's screen), its line the caller's pty.
std::unique_ptr<PtySession> StartDoor(const GameDirectory& dir, const std::string& door_file,
                                      int port, const CallerLine& caller) {
  PtySession::Options options;
  options.program = dir.Kerblo();
  options.args = {door_file, std::to_string(port)};
  options.env = {caller.EnvFor(port)};
  options.working_directory = dir.Path().string();
  std::string error;
  auto door = PtySession::Start(options, &error);
  EXPECT_NE(door, nullptr) << error;
  return door;
}

// The number of cards the table says the caller holds (row 5 of the counts).
std::optional<std::int32_t> CallerCardCount(const VtermScreen& screen, const std::string& name) {
  const std::string row = screen.RowText(5);
  if (!row.starts_with(name + " has ")) return std::nullopt;
  return NumberAfter(row, name + " has ");
}

TEST(ProgramDoorVisit, CallerPlaysWithGraphicCardsThenHangsUpMidGame) {
  GameDirectory dir;
  PutDoorFile(dir, "DOOR.SYS", 1, "Ada Lovelace", 1);
  CallerLine caller;
  ASSERT_TRUE(caller.Ok());
  auto door = StartDoor(dir, "DOOR.SYS", 1, caller);
  ASSERT_NE(door, nullptr);
  Dialogue talk(caller);
  ASSERT_TRUE(talk.WaitFor(kMainMenuPrompt));
  EXPECT_TRUE(caller.Screen().Seen("Active at 2,400 on Node 1"));
  EXPECT_TRUE(door->WaitForText("KERBLO: Comport opened at COM1:2400,N,8,1."));

  // A whole game at Novice, where the others wait ten seconds before they play
  // or pounce: the hand the player reads at its turn stays as it is meanwhile.
  constexpr int kLevel = 4;
  ScriptedPlayer first(caller, {.level = '0' + kLevel, .graphic_hand = true});
  first.StartGame();
  ASSERT_TRUE(PlayUntilDone({&first}, seconds(20)));
  ASSERT_EQ(first.ProgressSoFar(), ScriptedPlayer::Progress::kGameOver);
  EXPECT_NE(caller.Output().find("Do you want your hand displayed graphicaly? "),
            std::string::npos);
  const auto first_score = first.GameScore();
  ASSERT_TRUE(first_score.has_value());
  EXPECT_EQ(first.CallerWon("Ada Lovelace"), *first_score > 0);

  // The next game, up to the caller's second turn: one card laid or drawn, and
  // too early for a computer player to have laid all seven of its own.
  first.LeaveGameOver(talk);
  ASSERT_TRUE(talk.WaitFor(kMainMenuPrompt));
  ScriptedPlayer second(caller,
                        {.level = '0' + kLevel, .graphic_hand = true, .stop_at_own_turn = 2});
  second.StartGame();
  ASSERT_TRUE(PlayUntilDone({&second}, seconds(20)));
  ASSERT_EQ(second.ProgressSoFar(), ScriptedPlayer::Progress::kStopped) << caller.Screen().Text();
  const std::vector<std::string> hand = second.LastTable().hand;
  // The graphic cards read off the screen are the hand the table counts.
  EXPECT_EQ(CallerCardCount(caller.Screen(), "Ada Lovelace"),
            static_cast<std::int32_t>(hand.size()))
      << caller.Screen().Text();
  const std::int32_t points = HandPoints(hand);

  // Carrier lost: the visit ends at once, the game scored as a caller who leaves.
  const auto hung_up = Clock::now();
  caller.HangUp();
  // The door's own terminal closes when the program has ended.
  EXPECT_TRUE(door->WaitUntil([&] { return door->Closed(); }, seconds(10)));
  const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - hung_up);
  EXPECT_EQ(door->WaitForExit(seconds(5)), ExitedWith(0));
  EXPECT_LT(took.count(), 1000) << "the door took " << took.count() << " ms to end";
  const VtermScreen& sysop = door->Screen();
  EXPECT_TRUE(sysop.Seen("KERBLO: Loss of carrier.")) << sysop.Text();
  EXPECT_TRUE(sysop.Seen("Returning you back to the BBS...")) << sysop.Text();
  EXPECT_TRUE(sysop.Seen("Your score this game is " + NumberText(-points))) << sysop.Text();

  // Both games are on file: the first as the screen scored it, the second
  // with minus the points in the hand the caller left with.
  const PlayerRecord expected = AfterGames("Ada Lovelace", kLevel, {*first_score, -points});
  const std::vector<PlayerRecord> stored = ReadRecordFile(dir.File("KERBLO.DAT"));
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].Stats[kLevel].Games, 2);
  EXPECT_EQ(stored[0].Stats[kLevel].Score, *first_score - points);
  EXPECT_EQ(Describe(stored[0]), Describe(expected));
  EXPECT_TRUE(BulletinsList(dir, {expected}));
  RecordProperty("first_score", *first_score);
  RecordProperty("points_in_hand", points);
  RecordProperty("exit_ms", static_cast<int>(took.count()));
}

TEST(ProgramDoorVisit, TwoNodesPlayAtOnceInOneDirectory) {
  GameDirectory dir;
  struct Node {
    std::string caller;
    int level;
    bool graphic_hand;
    CallerLine line;
    std::unique_ptr<PtySession> door;
    std::unique_ptr<Dialogue> talk;
    std::unique_ptr<ScriptedPlayer> player;
  };
  Node nodes[2] = {{"Ada Lovelace", 1, false, {}, {}, {}, {}},
                   {"Alan Turing", 2, true, {}, {}, {}, {}}};
  for (int n = 0; n < 2; ++n) {
    Node& node = nodes[n];
    const std::string door_file = "DOOR" + std::to_string(n + 1) + ".SYS";
    PutDoorFile(dir, door_file, n + 1, node.caller, n + 1);
    ASSERT_TRUE(node.line.Ok());
  }
  // Both start together: both find no record file and add their callers at once.
  for (int n = 0; n < 2; ++n) {
    Node& node = nodes[n];
    node.door = StartDoor(dir, "DOOR" + std::to_string(n + 1) + ".SYS", n + 1, node.line);
    ASSERT_NE(node.door, nullptr);
    node.talk = std::make_unique<Dialogue>(node.line);
    node.player = std::make_unique<ScriptedPlayer>(
        node.line, ScriptedPlayer::Options{.level = static_cast<char>('0' + node.level),
                                           .graphic_hand = node.graphic_hand});
  }
  for (Node& node : nodes) {
    ASSERT_TRUE(node.talk->WaitFor(kMainMenuPrompt));
    node.player->StartGame();
  }
  ASSERT_TRUE(PlayUntilDone({nodes[0].player.get(), nodes[1].player.get()}, seconds(20)));

  std::vector<PlayerRecord> expected;
  for (Node& node : nodes) {
    ASSERT_EQ(node.player->ProgressSoFar(), ScriptedPlayer::Progress::kGameOver);
    const auto score = node.player->GameScore();
    ASSERT_TRUE(score.has_value()) << node.caller;
    expected.push_back(AfterGames(node.caller, node.level, {*score}));
    node.player->LeaveGameOver(*node.talk);
  }
  for (Node& node : nodes) ASSERT_TRUE(node.talk->WaitFor(kMainMenuPrompt));
  // Both leave together, so both write the bulletins at nearly the same moment.
  for (Node& node : nodes) node.line.Type("q");
  for (Node& node : nodes) {
    EXPECT_EQ(node.door->WaitForExit(seconds(10)), ExitedWith(0)) << node.caller;
    // The door's last words to the line may still be on their way through the
    // caller's pty when the program has ended.
    EXPECT_TRUE(
        node.line.WaitForText("Thank you " + node.caller + " for playing Championship Kerblo!"));
  }

  std::vector<std::string> records = Describe(ReadRecordFile(dir.File("KERBLO.DAT")));
  std::vector<std::string> wanted = Describe(expected);
  std::sort(records.begin(), records.end());
  std::sort(wanted.begin(), wanted.end());
  EXPECT_EQ(records, wanted);
  EXPECT_EQ(dir.Get("KERBLO.DAT").size(), 2 * 81u);
  EXPECT_TRUE(BulletinsList(dir, expected));
}

}  // namespace
}  // namespace kerblo::testing
