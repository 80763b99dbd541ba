// The league on the real binkd: a hub and two boards, each in a network
// namespace of the test's with its own game directory, callers playing real
// visits of the built kerblo on the boards. Boards poll their hub (binkd -p);
// the hub's binkd runs throughout and its exec line tosses what comes in, as
// do the boards'. After each fault the standings every board holds are those
// its players' records make, as without the fault. Skipped, with the reason,
// where network namespaces cannot be made.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "records/league_standings.h"
#include "support/door_texts.h"
#include "support/kerblo_run.h"
#include "support/league_rig.h"
#include "support/mailer_net.h"
#include "support/pty_session.h"
#include "support/record_fixture.h"
#include "support/scratch_dir.h"
#include "support/scripted_player.h"

namespace kerblo::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

constexpr char kBinkd[] = "/usr/sbin/binkd";
constexpr const char* kLevelKeys[] = {"", "insane", "championship", "intermediate", "novice"};

struct System {
  std::string address;
  std::string tag;
  std::unique_ptr<ScratchDir> dir;
  std::string Path() const { return dir->Path().string(); }
};

// What a board's standings must hold of its players: their records as its
// KERBLO.DAT has them, by the door's keys.
nlohmann::json PlayersOf(const std::string& tag, const std::vector<PlayerRecord>& records) {
  nlohmann::json players = nlohmann::json::array();
  for (const PlayerRecord& record : records) {
    nlohmann::json entry = {
        {"name", record.UserName}, {"board", tag}, {"experience", record.Experience}};
    for (int level = 1; level <= 4; ++level) {
      const LevelStats& stats = record.Stats[static_cast<std::size_t>(level)];
      entry[kLevelKeys[level]] = {{"games", stats.Games},
                                  {"wins", stats.Wins},
                                  {"score", stats.Score},
                                  {"high_score", stats.HighScore}};
    }
    players.push_back(entry);
  }
  return players;
}

class ProgramLeagueMailer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kBinkd)) GTEST_SKIP() << "binkd is not installed (" << kBinkd << ")";
    std::string reason;
    if (!net_.Make(reason)) GTEST_SKIP() << reason;
    systems_.push_back({"1:1/100", "", std::make_unique<ScratchDir>()});
    systems_.push_back({"1:1/101", "KB1", std::make_unique<ScratchDir>()});
    systems_.push_back({"1:1/102", "KB2", std::make_unique<ScratchDir>()});
    Hub().dir->Put("kerblo-league.conf",
                   "role = hub\nleague = Kerblo League\naddress = 1:1/100\noutbound = outb\n"
                   "inbound = inb\nresend-after = 0\n");
    for (int board = 1; board <= 2; ++board) {
      const SysopRun added = League(Hub(), {"member", "add", Board(board).address, Board(board).tag,
                                            "Board " + Board(board).tag});
      ASSERT_EQ(added.exit_code, 0) << added;
      const std::string key = added.out.substr(added.out.find("key = ") + 6, 64);
      Board(board).dir->Put("kerblo-league.conf", LeagueConfigOf(board, key));
      WriteRecordFile(Board(board).dir->File("KERBLO.DAT"), {});
    }
    for (int system = 0; system <= 2; ++system) WriteBinkdConfig(system);
    hub_binkd_ = net_.Start(0, {kBinkd, Conf(0)}, Hub().dir->File("binkd.out"));
    ASSERT_GT(hub_binkd_, 0);
  }

  System& Hub() { return systems_[0]; }
  System& Board(int n) { return systems_[static_cast<std::size_t>(n)]; }
  std::string Conf(int system) {
    return systems_[static_cast<std::size_t>(system)].dir->File("binkd.conf");
  }

  static std::string LeagueConfigOf(int board, const std::string& key) {
    return "role = board\nleague = Kerblo League\naddress = 1:1/10" + std::to_string(board) +
           "\nhub = 1:1/100\ntag = KB" + std::to_string(board) + "\nkey = " + key +
           "\noutbound = outb\ninbound = inb\n";
  }

  // binkd's settings: short delays so that a session follows at once, the
  // exec line that tosses league files after a session.
  void WriteBinkdConfig(int system) {
    const System& s = systems_[static_cast<std::size_t>(system)];
    const std::string dir = s.Path();
    for (const char* folder : {"inb", "insecure", "outb", "tmp"})
      fs::create_directories(dir + "/" + folder);
    std::string conf = "domain fidonet " + dir + "/outb 1\naddress " + s.address +
                       "@fidonet\nsysname \"League test\"\nsysop \"Sysop\"\nlocation \"Test\"\n"
                       "nodeinfo TCP,BINKP\nlog " +
                       dir + "/binkd.log\nloglevel 4\nconlog 0\ninbound " + dir +
                       "/inb\ninbound-nonsecure " + dir + "/insecure\ntemp-inbound " + dir +
                       "/tmp\niport 24554\noport 24554\nrescan-delay 1\ncall-delay 1\n"
                       "try 2\nhold 2\npid-file " +
                       dir + "/binkd.pid\n";
    if (system == 0) {
      for (int board = 1; board <= 2; ++board) {
        conf += "node 1:1/10" + std::to_string(board) + "@fidonet " +
                MailerNet::BoardAddress(board) + " pw10" + std::to_string(board) + "\n";
      }
    } else {
      conf += "node 1:1/100@fidonet " + MailerNet::HubAddressFor(system) + " pw10" +
              std::to_string(system) + "\n";
    }
    conf += std::string("exec \"") + LEAGUE_PROGRAM + " --dir " + dir +
            " toss --session *A0 --protected *P *F\" " + (system == 0 ? "*.klp" : "*.klt *.klq") +
            "\n";
    s.dir->Put("binkd.conf", conf);
  }

  SysopRun League(const System& system, const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--dir", system.Path()};
    all.insert(all.end(), args.begin(), args.end());
    return RunToolProgram(LEAGUE_PROGRAM, system.dir->Path(), all);
  }

  // A caller's visit of the built kerblo on a board: one whole game.
  void Visit(int board, const std::string& name, char level) {
    PutLauncherDoorFile(*Board(board).dir, name, "GR");
    auto door = StartKerblo({"FIRESIDE.SYS", "1", "@Fireside"}, Board(board).dir->Path());
    ASSERT_NE(door, nullptr);
    ASSERT_TRUE(door->WaitForOutput(kMainMenuPrompt, std::chrono::milliseconds(10000)));
    ScriptedPlayer player(*door, {.level = level, .graphic_hand = false});
    std::int32_t score = 0;
    ASSERT_TRUE(PlayWholeGame(player, score, seconds(30)));
    const std::size_t from = door->Output().size();
    door->Type(" ");
    ASSERT_TRUE(door->WaitForOutput(kMainMenuPrompt, std::chrono::milliseconds(10000), from));
    door->Type("q");
    EXPECT_EQ(door->WaitForExit(), ExitedWith(0));
  }

  // A board's programs run with its clock off by offset ("-1d"), through
  // faketime; empty: the system's clock.
  std::vector<std::string> OnBoardsClock(int board, std::vector<std::string> args) {
    const std::string& offset = clock_offsets_[static_cast<std::size_t>(board)];
    if (!offset.empty()) args.insert(args.begin(), {"faketime", "-f", offset});
    return args;
  }
  SysopRun BoardLeague(int board, const std::vector<std::string>& args) {
    std::vector<std::string> all = {LEAGUE_PROGRAM, "--dir", Board(board).Path()};
    all.insert(all.end(), args.begin(), args.end());
    return RunInDirectory(Board(board).dir->Path(), OnBoardsClock(board, all));
  }

  // The board calls its hub and the session's files are tossed on both sides.
  void Poll(int board) {
    const int code =
        net_.Run(board, OnBoardsClock(board, {kBinkd, "-p", "-P", "1:1/100", Conf(board)}), 60,
                 Board(board).dir->File("binkd.out"));
    EXPECT_EQ(code, 0) << "binkd's poll of board " << board;
  }
  // The hub's toss after a session runs once binkd has ended it: waits until
  // the hub's log has grown past what it held.
  bool HubTossed(std::size_t log_before) {
    const auto deadline = std::chrono::steady_clock::now() + seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string log = Hub().dir->Get("league/league.log");
      // The toss that wrote the line holds the lock until it has queued the
      // standings: status takes the lock, so it answers once that is done.
      if (log.size() > log_before && League(Hub(), {"status"}).exit_code == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  std::size_t HubLogSize() { return Hub().dir->Get("league/league.log").size(); }

  // A board sends, delivers in a session, and fetches the standings made of
  // it in the next one.
  void SendAndFetch(int board, const std::vector<std::string>& send = {"send"}) {
    const SysopRun sent = BoardLeague(board, send);
    ASSERT_EQ(sent.exit_code, 0) << sent;
    const std::size_t before = HubLogSize();
    Poll(board);
    ASSERT_TRUE(HubTossed(before)) << Hub().dir->Get("binkd.log");
    Poll(board);
  }
  // The standings number a system holds: the hub's newest, a board's installed.
  std::uint64_t HubSeqOf(int system) {
    const std::string state = systems_[static_cast<std::size_t>(system)].dir->Get(
        system == 0 ? "league/hub.state" : "league/board.state");
    const std::size_t at = state.find("\nhubseq: ");
    return at == std::string::npos ? 0 : std::stoull(state.substr(at + 9));
  }
  // Both boards poll until each holds the hub's newest standings (a session
  // may find the hub busy calling out to that very board).
  void FetchAll() {
    for (int board = 1; board <= 2; ++board) {
      const auto deadline = std::chrono::steady_clock::now() + seconds(30);
      do {
        Poll(board);
      } while (HubSeqOf(board) < HubSeqOf(0) && std::chrono::steady_clock::now() < deadline);
      EXPECT_EQ(HubSeqOf(board), HubSeqOf(0)) << "board " << board;
    }
  }

  nlohmann::json Standings(int board) {
    const SysopRun shown = League(Board(board), {"standings", "--json"});
    EXPECT_EQ(shown.exit_code, 0) << shown;
    return nlohmann::json::parse(shown.out, nullptr, false);
  }
  // Both boards' standings hold every player of both as their files have them.
  void ExpectFaultFreeStandings() {
    nlohmann::json expected = PlayersOf("KB1", ReadRecordFile(Board(1).dir->File("KERBLO.DAT")));
    for (const auto& player : PlayersOf("KB2", ReadRecordFile(Board(2).dir->File("KERBLO.DAT")))) {
      expected.push_back(player);
    }
    for (int board = 1; board <= 2; ++board) {
      const nlohmann::json standings = Standings(board);
      EXPECT_EQ(standings["players"].dump(), expected.dump())
          << "board " << board << "\n"
          << League(Hub(), {"status"}).out << Hub().dir->Get("league/league.log");
    }
  }

  // The same start for every case: "Ann" plays on both boards, and the
  // standings of it reach both.
  void PlayTheStart() {
    Visit(1, "Ann", '4');
    Visit(2, "Ann", '4');
    SendAndFetch(1);
    SendAndFetch(2);
    FetchAll();
    ExpectFaultFreeStandings();
  }
  // Board 1's player file after one more game of Ann's, as a visit leaves it.
  void OneMoreGame(std::uint16_t games_more = 1) {
    std::vector<PlayerRecord> records = ReadRecordFile(Board(1).dir->File("KERBLO.DAT"));
    records.at(0).Stats[4].Games =
        static_cast<std::uint16_t>(records[0].Stats[4].Games + games_more);
    records[0].Stats[4].Score -= 3 * games_more;
    WriteRecordFile(Board(1).dir->File("KERBLO.DAT"), records);
  }
  // Board 1's flow file for the hub, its files' paths.
  std::string FlowFile() { return Board(1).dir->File("outb/00010064.flo"); }

  MailerNet net_;
  std::vector<System> systems_;
  std::array<std::string, 3> clock_offsets_;
  pid_t hub_binkd_ = -1;
};

TEST_F(ProgramLeagueMailer, BothBoardsHoldBothBoardsPlayersAfterSendPollAndToss) {
  PlayTheStart();
  const nlohmann::json standings = Standings(2);
  ASSERT_EQ(standings["players"].size(), 2u);
  EXPECT_EQ(standings["players"][0]["board"], "KB1");
  EXPECT_EQ(standings["players"][1]["board"], "KB2");
  EXPECT_EQ(standings["players"][0]["novice"]["games"], 1);
  EXPECT_EQ(standings["boards"].size(), 2u);
  // The league's bulletins came with the standings.
  EXPECT_NE(Board(1).dir->Get("KERBLOLG.BBS").find("KB2"), std::string::npos);
}

TEST_F(ProgramLeagueMailer, ALostPacketIsRecoveredByTheResend) {
  PlayTheStart();
  OneMoreGame();
  ASSERT_EQ(League(Board(1), {"send"}).exit_code, 0);
  // Lost before the session: the queued copy and its flow line are gone.
  for (const std::string& name : FilesIn(Board(1).dir->File("league/out"))) {
    fs::remove(Board(1).dir->File("league/out/" + name));
  }
  fs::remove(FlowFile());
  OneMoreGame();
  SendAndFetch(1);  // the hub sees the gap and asks at once (resend-after 0)
  const std::size_t before = HubLogSize();
  Poll(1);  // the resent packet goes with the next session
  ASSERT_TRUE(HubTossed(before));
  FetchAll();
  ExpectFaultFreeStandings();
  EXPECT_EQ(League(Hub(), {"status"}).out.find("waiting for"), std::string::npos);
}

TEST_F(ProgramLeagueMailer, APacketSentTwiceUnderOneNameAndUnderTwo) {
  PlayTheStart();
  OneMoreGame();
  SendAndFetch(1);
  const std::string name = "kerblo-1-1-101-2.klp";
  const std::string sent = Board(1).dir->Get("league/sent/" + name);
  ASSERT_FALSE(sent.empty());
  Board(1).dir->Put("league/out/" + name, sent);
  Board(1).dir->Put("league/out/kerblo-1-1-101-2-again.klp", sent);
  Board(1).dir->Put("outb/00010064.flo",
                    "^" + Board(1).dir->File("league/out/" + name) + "\n^" +
                        Board(1).dir->File("league/out/kerblo-1-1-101-2-again.klp") + "\n");
  const std::size_t before = HubLogSize();
  Poll(1);
  ASSERT_TRUE(HubTossed(before));
  FetchAll();
  ExpectFaultFreeStandings();
}

TEST_F(ProgramLeagueMailer, PacketsArrivingInReverseOrder) {
  PlayTheStart();
  std::vector<std::string> lines;
  for (int n = 0; n < 3; ++n) {
    OneMoreGame();
    ASSERT_EQ(League(Board(1), {"send"}).exit_code, 0);
  }
  std::string flow = ReadBytes(FlowFile());
  std::string reversed;
  for (std::size_t end = flow.size(); end > 0;) {
    const std::size_t start = flow.rfind('\n', end - 2);
    const std::size_t from = start == std::string::npos ? 0 : start + 1;
    reversed += flow.substr(from, end - from);
    end = from;
  }
  WriteBytes(FlowFile(), reversed);
  const std::size_t before = HubLogSize();
  Poll(1);
  ASSERT_TRUE(HubTossed(before));
  FetchAll();
  FetchAll();  // a resend asked for while the packets came in is answered with duplicates
  FetchAll();
  ExpectFaultFreeStandings();
}

TEST_F(ProgramLeagueMailer, ABoardDownLongerThanTheHubsRetriesGetsOneStandingsFile) {
  PlayTheStart();
  // Board 2 is down: the hub calls it for each new standings and gives up.
  for (int n = 0; n < 3; ++n) {
    OneMoreGame();
    SendAndFetch(1);
  }
  const auto deadline = std::chrono::steady_clock::now() + seconds(20);
  while (!fs::exists(Hub().dir->File("outb/00010066.hld")) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(fs::exists(Hub().dir->File("outb/00010066.hld"))) << Hub().dir->Get("binkd.log");
  const std::string flow = Hub().dir->Get("outb/00010066.flo");
  EXPECT_EQ(std::count(flow.begin(), flow.end(), '\n'), 1) << flow;
  // Back: one session brings one standings file, the newest.
  const std::string log_before = Board(2).dir->Get("league/league.log");
  Poll(2);
  const std::string log = Board(2).dir->Get("league/league.log").substr(log_before.size());
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  ExpectFaultFreeStandings();
}

TEST_F(ProgramLeagueMailer, ForgedPacketsAreSetAside) {
  PlayTheStart();
  const std::string good_config = Board(1).dir->Get("kerblo-league.conf");
  // Signed with a key that is not the board's.
  Board(1).dir->Put("kerblo-league.conf", LeagueConfigOf(1, std::string(64, 'c')));
  OneMoreGame(5);
  ASSERT_EQ(League(Board(1), {"send"}).exit_code, 0);
  std::size_t before = HubLogSize();
  Poll(1);
  ASSERT_TRUE(HubTossed(before));
  EXPECT_NE(Hub().dir->Get("league/league.log").find("its signature is not 1:1/101's"),
            std::string::npos);
  // Board 2's address and key, sent in board 1's session.
  ScratchDir forger;
  forger.Put("kerblo-league.conf", Board(2).dir->Get("kerblo-league.conf"));
  WriteRecordFile(forger.File("KERBLO.DAT"), {LevelPlayer("Ann", 4, 9, 9, 90, 10)});
  ASSERT_EQ(RunToolProgram(LEAGUE_PROGRAM, forger.Path(), {"send"}).exit_code, 0);
  const std::vector<std::string> made = FilesIn(forger.File("league/out"));
  ASSERT_EQ(made.size(), 1u);
  fs::copy_file(forger.File("league/out/" + made[0]), Board(1).dir->File("league/out/" + made[0]));
  WriteBytes(FlowFile(), "^" + Board(1).dir->File("league/out/" + made[0]) + "\n");
  before = HubLogSize();
  Poll(1);
  ASSERT_TRUE(HubTossed(before));
  EXPECT_NE(Hub().dir->Get("league/league.log").find("but the session was 1:1/101's"),
            std::string::npos);
  // The same packet from an unlisted system without a password, in board 1's
  // namespace: binkd puts it in the insecure inbound, and the toss its exec
  // line starts (told the session had no password) sets it aside.
  ScratchDir stranger;
  fs::create_directories(stranger.File("outb"));
  fs::create_directories(stranger.File("inb"));
  // Under a name of its own: binkd answers a name, size and time it had
  // before with "already have" and takes nothing.
  const std::string strangers = "kerblo-stranger-1.klp";
  fs::copy_file(forger.File("league/sent/" + made[0]), stranger.File(strangers));
  stranger.Put("outb/00010064.flo", "^" + stranger.File(strangers) + "\n");
  stranger.Put("binkd.conf", "domain fidonet " + stranger.File("outb") +
                                 " 1\naddress 1:1/109@fidonet\nsysname \"Stranger\"\n"
                                 "sysop \"Nobody\"\nlocation \"Test\"\nnodeinfo TCP,BINKP\n"
                                 "log " +
                                 stranger.File("binkd.log") + "\nconlog 0\ninbound " +
                                 stranger.File("inb") + "\noport 24554\nnode 1:1/100@fidonet " +
                                 MailerNet::HubAddressFor(1) + " -\n");
  before = HubLogSize();
  EXPECT_EQ(net_.Run(1, {kBinkd, "-p", "-P", "1:1/100", stranger.File("binkd.conf")}, 60,
                     stranger.File("binkd.out")),
            0);
  ASSERT_TRUE(HubTossed(before)) << Hub().dir->Get("binkd.log");
  EXPECT_NE(Hub().dir->Get("league/league.log").find("a session without a password"),
            std::string::npos)
      << Hub().dir->Get("league/league.log");
  // Board 1 takes its own key again; its results reach the hub once more.
  Board(1).dir->Put("kerblo-league.conf", good_config);
  SendAndFetch(1, {"send", "--full"});
  FetchAll();
  ExpectFaultFreeStandings();
  EXPECT_EQ(FilesIn(Hub().dir->File("league/bad")).size(), 3u);
}

TEST_F(ProgramLeagueMailer, APreviousSeasonsPacketAfterSeasonNew) {
  PlayTheStart();
  OneMoreGame();
  ASSERT_EQ(League(Board(1), {"send"}).exit_code, 0);
  ASSERT_EQ(League(Hub(), {"season", "new"}).exit_code, 0);
  std::size_t before = HubLogSize();
  Poll(1);  // the old season's packet comes, and the new season's standings go
  ASSERT_TRUE(HubTossed(before));
  EXPECT_NE(Hub().dir->Get("league/league.log").find("of season 1, the league is in season 2"),
            std::string::npos);
  Poll(2);
  // Both boards learnt of the new season: their next packets carry everyone.
  SendAndFetch(1);
  SendAndFetch(2);
  FetchAll();
  ExpectFaultFreeStandings();
  EXPECT_EQ(Standings(1)["season"], 2);
}

TEST_F(ProgramLeagueMailer, ABoardsClockADayWrong) {
  // faketime preloads its library into the program; a sanitizer's runtime
  // must come first in a sanitized build, so there the case cannot run.
  if (RunCommand({"faketime", "-f", "+0", LEAGUE_PROGRAM, "--help"}) != 0) {
    GTEST_SKIP() << "faketime is not installed or cannot preload into this build";
  }
  PlayTheStart();
  // Board 1's clock a day behind, board 2's a day ahead: their packets say
  // so, and nothing the hub decides depends on it.
  clock_offsets_[1] = "-1d";
  clock_offsets_[2] = "+1d";
  OneMoreGame();
  SendAndFetch(1);
  const std::string packet = Board(1).dir->Get("league/sent/kerblo-1-1-101-2.klp");
  EXPECT_EQ(packet.find("made: " + FormatLeagueTime(std::time(nullptr)).substr(0, 10)),
            std::string::npos)
      << packet;
  std::vector<PlayerRecord> two = ReadRecordFile(Board(2).dir->File("KERBLO.DAT"));
  two.at(0).Stats[3] = LevelStats{2, 1, 30, 30};
  two[0].Experience = static_cast<std::uint16_t>(two[0].Experience + 3);
  WriteRecordFile(Board(2).dir->File("KERBLO.DAT"), two);
  SendAndFetch(2);
  FetchAll();
  ExpectFaultFreeStandings();
  EXPECT_NE(League(Hub(), {"status"}).out.find("packets through 2"), std::string::npos);
}

}  // namespace
}  // namespace kerblo::testing
