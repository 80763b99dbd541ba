// kerblo-sysop changing the player file while callers play: eight nodes run
// real visits of the built kerblo (a game, the rankings, leaving) while the
// tool deletes, renames, purges and repairs without pause, and deletes callers
// who are in the middle of a visit (told --force). Afterwards every record the
// tool kept is on file once, exactly as it was, and every visit's games are on
// its caller's: those of a caller deleted in the door from the deletion on.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <thread>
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

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr int kNodes = 8;
constexpr int kVisits = 3;
// Bystanders of each kind: deleted, renamed, never played (purged), stored
// twice (merged), and left alone.
constexpr int kEach = 12;
// Players before all the others, deleted one by one for as long as the callers
// play (more than they can use up): every deletion moves every caller's
// record up.
constexpr int kChurn = 3000;

std::string Numbered(const std::string& kind, int k) { return kind + " " + std::to_string(k); }

// A caller's results from before: some games at Intermediate, which the visits
// do not play.
PlayerRecord SeededCaller(int node) {
  PlayerRecord record = LevelPlayer(NodeCaller(node), 3, static_cast<std::uint16_t>(node + 1), 1,
                                    40 * (node + 1), 40);
  record.Experience = static_cast<std::uint16_t>(100 + node);
  return record;
}

PlayerRecord Bystander(const std::string& name, int k) {
  PlayerRecord record = LevelPlayer(name, 2, static_cast<std::uint16_t>(k + 1), k, 10 * k,
                                    static_cast<std::int16_t>(k));
  record.Experience = static_cast<std::uint16_t>(k);
  return record;
}

// The file the board starts with: the callers spread among the bystanders, so
// that every deletion moves some of them up.
std::vector<PlayerRecord> StartingFile() {
  std::vector<PlayerRecord> records;
  for (int k = 0; k < kChurn; ++k) records.push_back(Bystander(Numbered("Churn", k), k % 50));
  for (int k = 0; k < kEach; ++k) {
    records.push_back(Bystander(Numbered("Gone", k), k));
    records.push_back(Player(Numbered("Idle", k)));
    if (k < kNodes) records.push_back(SeededCaller(k));
    records.push_back(Bystander(Numbered("Twin", k), k));
    records.push_back(Bystander(Numbered("Keep", k), k));
    records.push_back(Bystander(Numbered("Old", k), k));
    records.push_back(Bystander(Numbered("Twin", k), k + 1));
  }
  return records;
}

// What the tool's changes leave of the bystanders.
std::vector<PlayerRecord> BystandersAfter() {
  std::vector<PlayerRecord> records;
  for (int k = 0; k < kEach; ++k) {
    records.push_back(Bystander(Numbered("Keep", k), k));
    records.push_back(Bystander(Numbered("New", k), k));
    PlayerRecord twin = Bystander(Numbered("Twin", k), k);
    const PlayerRecord second = Bystander(Numbered("Twin", k), k + 1);
    twin.Experience = static_cast<std::uint16_t>(twin.Experience + second.Experience);
    LevelStats& s = twin.Stats[2];
    s.Games = static_cast<std::uint16_t>(s.Games + second.Stats[2].Games);
    s.Wins += second.Stats[2].Wins;
    s.Score += second.Stats[2].Score;
    s.HighScore = second.Stats[2].HighScore;
    records.push_back(twin);
  }
  return records;
}

// The sysop at work in a thread of its own: every deletion and renaming of a
// bystander once, in a random order, and until told to stop one of the first
// players deleted after each of them and after each purge and repair. Every
// bystander's change is made, however soon the stop comes.
class BusySysop {
 public:
  explicit BusySysop(const GameDirectory& dir) : dir_(dir.Path()) {
    for (int k = 0; k < kEach; ++k) {
      changes_.push_back({"delete", Numbered("Gone", k)});
      changes_.push_back({"rename", Numbered("Old", k), Numbered("New", k)});
    }
    std::shuffle(changes_.begin(), changes_.end(), std::mt19937(18));
    thread_ = std::thread([this] { Work(); });
  }
  ~BusySysop() { Stop(); }

  void Stop() {
    changes_before_stop_ = static_cast<int>(next_.load());
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  // Every run that did not end with exit code 0, or that found a caller's name
  // twice; empty when all went well.
  const std::vector<std::string>& Failures() const { return failures_; }
  int Runs() const { return runs_; }
  // How many of the changes were made before Stop was called.
  int ChangesBeforeStop() const { return changes_before_stop_; }
  // The first players deleted: Churn 0 up to this one.
  int Churned() const { return churned_; }

 private:
  void Run(const std::vector<std::string>& args, const std::string& input = "") {
    const SysopRun run = RunSysopTool(dir_, args, input);
    ++runs_;
    std::string command;
    for (const std::string& arg : args) command += arg + " ";
    if (run.exit_code != 0) {
      failures_.push_back(command + "ended with " + std::to_string(run.exit_code) + ": " + run.err);
    }
    if (run.out.find("Node") != std::string::npos && args[0] == "check") {
      failures_.push_back(command + "found a caller twice: " + run.out);
    }
  }

  void Work() {
    for (int round = 0; !stop_ || next_ < changes_.size(); ++round) {
      if (next_ < changes_.size() && round % 4 == 0) {
        Run(changes_[next_]);
        ++next_;
      }
      if (round % 16 == 5) Run({"purge", "--unplayed"});
      if (round % 16 == 13) Run({"check", "--repair"});
      if (!stop_ && churned_ < kChurn) {
        Run({"delete", Numbered("Churn", churned_)});
        ++churned_;
      }
    }
    // Once more after the last change, so that every twin and idler is gone.
    Run({"purge", "--unplayed"});
    Run({"check", "--repair"});
  }

  std::filesystem::path dir_;
  std::vector<std::vector<std::string>> changes_;
  std::atomic<bool> stop_ = false;
  std::atomic<std::size_t> next_ = 0;
  int changes_before_stop_ = 0;
  int churned_ = 0;
  std::vector<std::string> failures_;
  int runs_ = 0;
  std::thread thread_;
};

TEST(ProgramSysopWhileNodesPlay, NoRecordIsLostOrDoubledAndEveryVisitIsOnFile) {
  GameDirectory dir;
  WriteRecordFile(dir.File("KERBLO.DAT"), StartingFile());
  std::vector<std::vector<std::int32_t>> scores(kNodes);
  // Each node plays one level throughout: Insane or Championship.
  const auto level_of = [](int node) { return 1 + node % 2; };
  int deleted_mid_visit = 0;
  // The visit in which each caller was deleted, -1 for none.
  std::vector<int> deleted_in(kNodes, -1);

  BusySysop sysop(dir);
  for (int visit = 0; visit < kVisits; ++visit) {
    std::vector<NodeVisit> nodes(kNodes);
    for (int n = 0; n < kNodes; ++n) {
      ASSERT_TRUE(nodes[n].line.Ok());
      nodes[n].door = StartNodeDoor(dir, n, nodes[n].line);
      ASSERT_NE(nodes[n].door, nullptr);
      nodes[n].talk = std::make_unique<Dialogue>(nodes[n].line);
    }
    for (int n = 0; n < kNodes; ++n) {
      ASSERT_TRUE(nodes[n].talk->WaitFor(kMainMenuPrompt, seconds(20))) << NodeCaller(n);
      ASSERT_TRUE(nodes[n].line.Screen().Seen("Done!")) << nodes[n].line.Screen().Text();
    }
    // Two callers lose their records while they are in the door: each node
    // writes back as a new player what its visit gains after the deletion.
    for (const int n : {visit % kNodes, (visit + 3) % kNodes}) {
      const SysopRun run = RunSysopTool(dir.Path(), {"delete", "--force", NodeCaller(n)});
      ASSERT_EQ(run.exit_code, 0) << run;
      ++deleted_mid_visit;
      deleted_in[n] = visit;
    }
    std::vector<ScriptedPlayer*> players;
    for (int n = 0; n < kNodes; ++n) {
      nodes[n].player = std::make_unique<ScriptedPlayer>(
          nodes[n].line, ScriptedPlayer::Options{.level = static_cast<char>('0' + level_of(n))});
      nodes[n].player->StartGame();
      players.push_back(nodes[n].player.get());
    }
    ASSERT_TRUE(PlayUntilDone(players, seconds(120)));
    for (int n = 0; n < kNodes; ++n) {
      ASSERT_EQ(nodes[n].player->ProgressSoFar(), ScriptedPlayer::Progress::kGameOver);
      const auto score = nodes[n].player->GameScore();
      ASSERT_TRUE(score.has_value()) << NodeCaller(n);
      scores[n].push_back(*score);
      nodes[n].player->LeaveGameOver(*nodes[n].talk);
    }
    // The rankings save each caller's record in the middle of the visit, and
    // leaving saves it again.
    for (int n = 0; n < kNodes; ++n) {
      ASSERT_TRUE(nodes[n].talk->Answer(kMainMenuPrompt, "v")) << NodeCaller(n);
      ASSERT_TRUE(nodes[n].talk->Answer("View wich rankings? ", "1")) << NodeCaller(n);
    }
    for (int n = 0; n < kNodes; ++n) {
      ASSERT_TRUE(nodes[n].talk->Answer("[Pause]", " ")) << NodeCaller(n);
      ASSERT_TRUE(nodes[n].talk->Answer(kMainMenuPrompt, "q")) << NodeCaller(n);
    }
    for (int n = 0; n < kNodes; ++n) {
      EXPECT_EQ(nodes[n].door->WaitForExit(seconds(20)), ExitedWith(0)) << NodeCaller(n);
    }
  }
  sysop.Stop();
  EXPECT_EQ(sysop.Failures(), std::vector<std::string>{});
  RecordProperty("sysop_runs", sysop.Runs());
  RecordProperty("changes_while_playing", sysop.ChangesBeforeStop());
  RecordProperty("first_players_deleted", sysop.Churned());
  RecordProperty("deleted_mid_visit", deleted_mid_visit);

  std::vector<PlayerRecord> expected = BystandersAfter();
  for (int k = sysop.Churned(); k < kChurn; ++k) {
    expected.push_back(Bystander(Numbered("Churn", k), k % 50));
  }
  for (int n = 0; n < kNodes; ++n) {
    const int level = level_of(n);
    if (deleted_in[n] >= 0) {
      const std::vector<std::int32_t> after(scores[n].begin() + deleted_in[n], scores[n].end());
      expected.push_back(AfterGames(NodeCaller(n), level, after));
      continue;
    }
    PlayerRecord caller = AfterGames(NodeCaller(n), level, scores[n]);
    const PlayerRecord seed = SeededCaller(n);
    caller.Experience = static_cast<std::uint16_t>(caller.Experience + seed.Experience);
    caller.Stats[3] = seed.Stats[3];
    expected.push_back(caller);
  }
  std::vector<std::string> stored = Describe(ReadRecordFile(dir.File("KERBLO.DAT")));
  std::vector<std::string> wanted = Describe(expected);
  std::sort(stored.begin(), stored.end());
  std::sort(wanted.begin(), wanted.end());
  EXPECT_EQ(stored, wanted);
  EXPECT_EQ(ReadBytes(dir.File("KERBLO.DAT")).size(), expected.size() * 81);
}

}  // namespace
}  // namespace kerblo::testing
