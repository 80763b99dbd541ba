// kerblo-sysop's changes to players who are in the door, with eight callers of
// the built kerblo at the table in one directory: who lists them; rename and
// delete refuse them unless told --force, and then the visit saves under the
// new name, or brings back as a new player only what it gains afterwards; an
// import and a new season stay, with only the visits' later games added; purge
// keeps them; and the doors' saves never count a game twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "doorfile/door_file.h"
#include "records/player_record.h"
#include "support/dialogue.h"
#include "support/door_texts.h"
#include "support/game_directory.h"
#include "support/kerblo_run.h"
#include "support/node_visit.h"
#include "support/pty_session.h"
#include "support/record_fixture.h"
#include "support/scripted_player.h"
#include "support/sysop_run.h"
#include "support/visit_files.h"

namespace kerblo::testing {
namespace {

using std::chrono::seconds;

constexpr int kNodes = 8;

int LevelOf(int node) { return 1 + node % 2; }

// Before the visits: results at the level each node plays, with a best score
// no game of the visit reaches, and at Intermediate, which they never play.
PlayerRecord Seed(int node) {
  PlayerRecord record = LevelPlayer(NodeCaller(node), LevelOf(node), 20, 9, 2000, 9000);
  record.Stats[3] = LevelStats{4, 1, 35, 35};
  record.Experience = static_cast<std::uint16_t>(300 + node);
  return record;
}

// record with one game at level added, as the door scores it.
PlayerRecord WithGame(PlayerRecord record, int level, std::int32_t score) {
  const PlayerRecord game = AfterGames(record.UserName, level, {score});
  LevelStats& s = record.Stats[static_cast<std::size_t>(level)];
  const LevelStats& g = game.Stats[static_cast<std::size_t>(level)];
  s.Games = static_cast<std::uint16_t>(s.Games + 1);
  s.Wins += g.Wins;
  s.Score += g.Score;
  if (s.HighScore < g.HighScore) s.HighScore = g.HighScore;
  record.Experience = static_cast<std::uint16_t>(record.Experience + game.Experience);
  return record;
}

// Every node plays one game from the main menu to the pause after its score;
// the scores shown.
::testing::AssertionResult PlayOneGameEach(std::vector<NodeVisit>& nodes,
                                           std::vector<std::int32_t>& scores) {
  std::vector<ScriptedPlayer*> players;
  for (int n = 0; n < kNodes; ++n) {
    nodes[n].player = std::make_unique<ScriptedPlayer>(
        nodes[n].line, ScriptedPlayer::Options{.level = static_cast<char>('0' + LevelOf(n))});
    nodes[n].player->StartGame();
    players.push_back(nodes[n].player.get());
  }
  if (auto played = PlayUntilDone(players, seconds(120)); !played) return played;
  scores.clear();
  for (int n = 0; n < kNodes; ++n) {
    const auto score = nodes[n].player->GameScore();
    if (!score) return ::testing::AssertionFailure() << NodeCaller(n) << " shows no score";
    scores.push_back(*score);
    nodes[n].talk->Mark();
    nodes[n].line.Type(" ");
    if (auto menu = nodes[n].talk->WaitFor(kMainMenuPrompt, seconds(20)); !menu) return menu;
  }
  return ::testing::AssertionSuccess();
}

std::vector<std::string> Sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST(ProgramSysopInDoor, ChangesToCallersAtTheTableStayAndNoGameIsLostOrDoubled) {
  GameDirectory dir;
  std::vector<PlayerRecord> seeds;
  for (int n = 0; n < kNodes; ++n) seeds.push_back(Seed(n));
  seeds.push_back(LevelPlayer("Bystander", 4, 3, 1, 30, 30));
  WriteRecordFile(dir.File("KERBLO.DAT"), seeds);

  std::vector<NodeVisit> nodes(kNodes);
  for (int n = 0; n < kNodes; ++n) {
    ASSERT_TRUE(nodes[n].line.Ok());
    nodes[n].door = StartNodeDoor(dir, n, nodes[n].line);
    ASSERT_NE(nodes[n].door, nullptr);
    nodes[n].talk = std::make_unique<Dialogue>(nodes[n].line);
  }
  for (int n = 0; n < kNodes; ++n) {
    ASSERT_TRUE(nodes[n].talk->WaitFor(kMainMenuPrompt, seconds(20))) << NodeCaller(n);
  }

  // Who is in the door: every caller, on its node.
  const SysopRun who = RunSysopTool(dir.Path(), {"who"});
  ASSERT_EQ(who.exit_code, 0) << who;
  for (int n = 0; n < kNodes; ++n) {
    const std::string node = std::to_string(n + 1);
    EXPECT_NE(who.out.find("\n" + std::string(4 - node.size(), ' ') + node + "  " + NodeCaller(n)),
              std::string::npos)
        << who.out;
  }

  // A rename or deletion of a caller at the table is refused, naming the node,
  // and changes nothing.
  const std::string before = ReadBytes(dir.File("KERBLO.DAT"));
  for (const std::vector<std::string>& refused :
       {std::vector<std::string>{"rename", NodeCaller(2), "Renamed Three"},
        std::vector<std::string>{"delete", "Bystander", NodeCaller(3)}}) {
    const SysopRun run = RunSysopTool(dir.Path(), refused);
    EXPECT_EQ(run.exit_code, 1) << run;
    EXPECT_NE(run.err.find(" is in the door on node "), std::string::npos) << run;
    EXPECT_NE(run.err.find("nothing changed"), std::string::npos) << run;
  }
  EXPECT_EQ(ReadBytes(dir.File("KERBLO.DAT")), before);

  // With --force: node 5's caller renamed, node 6's deleted; node 2's
  // experience set by an import; purge keeps every caller in the door.
  SysopRun run = RunSysopTool(dir.Path(), {"rename", "--force", NodeCaller(4), "Renamed Five"});
  ASSERT_EQ(run.exit_code, 0) << run;
  EXPECT_NE(run.out.find("is in the door on node 5 (since "), std::string::npos) << run;
  EXPECT_NE(run.out.find(": that visit's games are saved under \"Renamed Five\"."),
            std::string::npos)
      << run;
  run = RunSysopTool(dir.Path(), {"delete", "--force", NodeCaller(5)});
  ASSERT_EQ(run.exit_code, 0) << run;
  EXPECT_NE(run.out.find("is in the door on node 6"), std::string::npos) << run;
  run = RunSysopTool(dir.Path(), {"import", "--merge", "-"},
                     R"([{"name": "Node2 Caller", "experience": 5}])");
  ASSERT_EQ(run.exit_code, 0) << run;

  std::vector<std::int32_t> first;
  ASSERT_TRUE(PlayOneGameEach(nodes, first));
  // The rankings save every caller's game in the middle of the visit.
  for (int n = 0; n < kNodes; ++n) {
    ASSERT_TRUE(nodes[n].talk->Answer(kMainMenuPrompt, "v")) << NodeCaller(n);
    ASSERT_TRUE(nodes[n].talk->Answer("View wich rankings? ", "1")) << NodeCaller(n);
  }
  for (int n = 0; n < kNodes; ++n) {
    ASSERT_TRUE(nodes[n].talk->Answer("[Pause]", " ")) << NodeCaller(n);
    ASSERT_TRUE(nodes[n].talk->WaitFor(kMainMenuPrompt, seconds(20))) << NodeCaller(n);
  }
  std::vector<PlayerRecord> expected{LevelPlayer("Bystander", 4, 3, 1, 30, 30)};
  for (int n = 0; n < kNodes; ++n) {
    PlayerRecord base = Seed(n);
    if (n == 1) {
      base = Player(NodeCaller(n), 5);
    } else if (n == 4) {
      base.UserName = "Renamed Five";
    } else if (n == 5) {
      base = Player(NodeCaller(n));
    }
    expected.push_back(WithGame(base, LevelOf(n), first[n]));
  }
  EXPECT_EQ(Sorted(Describe(ReadRecordFile(dir.File("KERBLO.DAT")))), Sorted(Describe(expected)));

  // A new season while they are at the table: only the games after it count,
  // a best score included.
  run = RunSysopTool(dir.Path(), {"reset"});
  ASSERT_EQ(run.exit_code, 0) << run;
  // No one has played this season: purge removes the bystander and keeps the
  // callers, who are in the door.
  run = RunSysopTool(dir.Path(), {"purge", "--unplayed"});
  ASSERT_EQ(run.exit_code, 0) << run;
  EXPECT_EQ(run.out,
            "Removed 1 player who never played a game.\n"
            "Kept 8 players who never played but are in the door now.\n"
            "KERBLO.DAT now holds 8 players.\n");
  std::vector<std::int32_t> second;
  ASSERT_TRUE(PlayOneGameEach(nodes, second));
  for (int n = 0; n < kNodes; ++n) ASSERT_TRUE(nodes[n].talk->Answer(kMainMenuPrompt, "q"));
  for (int n = 0; n < kNodes; ++n) {
    EXPECT_EQ(nodes[n].door->WaitForExit(seconds(20)), ExitedWith(0)) << NodeCaller(n);
  }
  expected.clear();
  for (int n = 0; n < kNodes; ++n) {
    expected.push_back(
        AfterGames(n == 4 ? "Renamed Five" : NodeCaller(n), LevelOf(n), {second[n]}));
  }
  EXPECT_EQ(Sorted(Describe(ReadRecordFile(dir.File("KERBLO.DAT")))), Sorted(Describe(expected)));

  // Every visit has left: nobody is in the door.
  run = RunSysopTool(dir.Path(), {"who"});
  EXPECT_EQ(run.out, "Nobody is in the door.\n") << run;
}

TEST(ProgramSysopInDoor, AVisitThatCannotBeListedGoesOnAndTheToolSaysWhoIsNotKnown) {
  GameDirectory dir;
  WriteRecordFile(dir.File("KERBLO.DAT"), {Seed(0)});
  // Nothing can be written under the name, for any user.
  std::filesystem::create_directory(dir.File("KERBLO.WHO"));
  PutLauncherDoorFile(dir, NodeCaller(0), "GR");
  auto door = StartKerblo({"FIRESIDE.SYS", "1", "@Fireside"}, dir.Path());
  ASSERT_NE(door, nullptr);
  ASSERT_TRUE(door->WaitForOutput(kMainMenuPrompt, seconds(10)));
  SysopRun run = RunSysopTool(dir.Path(), {"who"});
  EXPECT_EQ(run.exit_code, 1) << run;
  EXPECT_NE(run.err.find("cannot read KERBLO.WHO"), std::string::npos) << run;
  // Who is in the door cannot be known, so no one is renamed without --force.
  run = RunSysopTool(dir.Path(), {"rename", NodeCaller(0), "Someone Else"});
  EXPECT_EQ(run.exit_code, 1) << run;
  EXPECT_NE(run.err.find("who is in the door is not known; nothing changed"), std::string::npos)
      << run;
  door->Type("q");
  EXPECT_EQ(door->WaitForExit(), ExitedWith(0));
  EXPECT_EQ(Describe(ReadRecordFile(dir.File("KERBLO.DAT"))),
            Describe(std::vector<PlayerRecord>{Seed(0)}));
}

}  // namespace
}  // namespace kerblo::testing
