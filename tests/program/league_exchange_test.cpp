// The built kerblo-league as a hub and two boards run it, the files carried
// between their directories by the test: the standings every board gets, and
// that a packet lost, doubled, reordered, forged or of an old season leaves
// the standings as they are without the fault.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "support/league_rig.h"
#include "support/record_fixture.h"

namespace kerblo::testing {
namespace {

namespace fs = std::filesystem;

// Runs the built league program against a hub and two boards in scratch directories and checks
// what it prints and which files it leaves. Data takes the same path in each exchange: Play puts
// player records on a board, send makes a packet of them, Deliver carries the files across, toss
// merges them at the hub, and HubToBoards takes the resulting standings back. The fixture's rig_
// holds the three systems for one test, and FaultFree builds a second rig to get the players' text
// that faulty runs are compared with. A step left out of that order leaves the next one nothing to
// work on.
PlayerRecord Ann1() {
  PlayerRecord ann = LevelPlayer("Ann", 4, 3, 1, 40, 30);
  ann.Experience = 3;
  return ann;
}
// The negative score and missing wins show that a losing player is carried too. LevelPlayer takes
// the level, games, wins, score and high score in that order, so this is two Insane games, none
// won, at -20.
PlayerRecord Bob1() { return LevelPlayer("Bob Smith", 1, 2, 0, -20, 0); }
// Has the same name as board one's Ann but another level and other totals, so standings that told
// players apart by name alone would mix the two up.
PlayerRecord Ann2() {
  PlayerRecord ann = LevelPlayer("Ann", 3, 1, 1, 12, 12);
  ann.Experience = 1;
  return ann;
}

class ProgramLeagueExchange : public ::testing::Test {
 protected:
  // Must stay declared before the references below, which are bound to its systems when the
  // fixture is constructed.
  LeagueRig rig_;
  LeagueSystem& hub_ = rig_.Hub();
  LeagueSystem& one_ = rig_.Board(1);
  LeagueSystem& two_ = rig_.Board(2);

  // The run without faults: two visits on board one, one on board two.
  void PlayFirst() {
    rig_.Play(one_, {Ann1()});
    rig_.Play(two_, {Ann2()});
  }
  // Records hold running totals, not single visits: Ann's Novice line goes from 3 games and 40
  // points to 6 games and 100 points and replaces the old one. Bob appears for the first time, so
  // the next packet of board one has one changed and one new player.
  void PlaySecond() {
    PlayerRecord ann = Ann1();
    ann.Stats[4] = LevelStats{6, 3, 100, 45};
    ann.Experience = 10;
    rig_.Play(one_, {ann, Bob1()});
  }
  // Plays the same visits as PlayFirst and PlaySecond, with a round after each, on a rig of its
  // own so that rig_ is untouched. The three must change together, or the comparisons with this
  // text fail for no fault of the program. Both boards must agree before either one's text serves
  // as the measure.
  std::string FaultFree() {
    LeagueRig clean;
    clean.Play(clean.Board(1), {Ann1()});
    clean.Play(clean.Board(2), {Ann2()});
    clean.Round();
    PlayerRecord ann = Ann1();
    ann.Stats[4] = LevelStats{6, 3, 100, 45};
    ann.Experience = 10;
    clean.Play(clean.Board(1), {ann, Bob1()});
    clean.Round();
    std::string players = clean.Players(clean.Board(1));
    EXPECT_EQ(players, clean.Players(clean.Board(2)));
    return players;
  }
  // The extra arguments follow the command word: options such as --session, or the path of one
  // file. Without them the toss finds its work in the inbound itself.
  SysopRun Toss(LeagueSystem& system, const std::vector<std::string>& more = {}) {
    std::vector<std::string> args = {"toss"};
    args.insert(args.end(), more.begin(), more.end());
    return rig_.Run(system, args);
  }
  // Carries only the way back, so a hub toss must have queued standings first. Each board tosses
  // after its own delivery and must accept what it got.
  void HubToBoards() {
    for (LeagueSystem* board : {&one_, &two_}) {
      rig_.Deliver(hub_, *board);
      EXPECT_EQ(Toss(*board).exit_code, 0);
    }
  }
};

TEST_F(ProgramLeagueExchange, EveryBoardHoldsBothBoardsPlayersWithTheirTotals) {
  PlayFirst();
  rig_.Round();
  PlaySecond();
  rig_.Round();
  for (LeagueSystem* board : {&one_, &two_}) {
    const SysopRun shown = rig_.Run(*board, {"standings", "--json"});
    ASSERT_EQ(shown.exit_code, 0) << shown;
    const nlohmann::json standings = nlohmann::json::parse(shown.out);
    EXPECT_EQ(standings["league"], "Kerblo League");
    EXPECT_EQ(standings["season"], 1);
    // Stops the test on a wrong size, because indexing a const JSON array past its end is
    // undefined behaviour and not a test failure.
    ASSERT_EQ(standings["boards"].size(), 2u);
    EXPECT_EQ(standings["boards"][1]["address"], "1:1/102");
    EXPECT_EQ(standings["boards"][1]["tag"], "KB2");
    EXPECT_EQ(standings["boards"][1]["active"], true);
    const nlohmann::json& players = standings["players"];
    ASSERT_EQ(players.size(), 3u) << players.dump();
    // The order is checked along with the values: board one's players come first, Ann before Bob,
    // and board two's Ann last although she shares the first one's name.
    EXPECT_EQ(players[0]["name"], "Ann");
    EXPECT_EQ(players[0]["board"], "KB1");
    EXPECT_EQ(players[0]["experience"], 10);
    EXPECT_EQ(players[0]["novice"]["games"], 6);
    EXPECT_EQ(players[0]["novice"]["wins"], 3);
    EXPECT_EQ(players[0]["novice"]["score"], 100);
    EXPECT_EQ(players[0]["novice"]["high_score"], 45);
    EXPECT_EQ(players[1]["name"], "Bob Smith");
    EXPECT_EQ(players[1]["insane"]["score"], -20);
    EXPECT_EQ(players[2]["name"], "Ann");
    EXPECT_EQ(players[2]["board"], "KB2");
    EXPECT_EQ(players[2]["intermediate"]["wins"], 1);
  }
  // toss wrote the league's bulletins beside the board's own.
  for (LeagueSystem* board : {&one_, &two_}) {
    const std::string plain = board->dir->Get("KERBLOLG.BBS");
    EXPECT_NE(plain.find("KB1"), std::string::npos) << plain;
    EXPECT_NE(plain.find("KB2"), std::string::npos) << plain;
    EXPECT_FALSE(board->dir->Get("KERBLOLG.ANS").empty());
  }
  // The second packet of board one carried only what had changed.
  const std::string second = one_.dir->Get("league/sent/kerblo-1-1-101-2.klp");
  // The leading space and the line end make the match a whole name at the end of a line, not a
  // part of a longer one.
  EXPECT_NE(second.find(" Bob Smith\n"), std::string::npos) << second;
  EXPECT_NE(second.find(" Ann\n"), std::string::npos) << second;
  // Nobody has played since packet 2, so send makes nothing and uses up no number. That is why the
  // full packet just below is number 3.
  EXPECT_EQ(rig_.Run(one_, {"send"}).out, "No player has changed since packet 2.\n");
  const SysopRun full = rig_.Run(one_, {"send", "--full"});
  EXPECT_NE(full.out.find("kerblo-1-1-101-3.klp: 2 players"), std::string::npos) << full;
  // The text view names each player with the board's tag.
  const SysopRun text = rig_.Run(two_, {"standings"});
  EXPECT_NE(text.out.find("Ann@KB1"), std::string::npos) << text;
  EXPECT_NE(text.out.find("Ann@KB2"), std::string::npos) << text;
}

TEST_F(ProgramLeagueExchange, ALostPacketIsAskedForAndSentAgain) {
  PlayFirst();
  rig_.Round();
  PlaySecond();
  // This is packet 2, the one that gets lost. The hub has merged only packet 1 of board one so
  // far.
  ASSERT_EQ(rig_.Run(one_, {"send"}).exit_code, 0);
  for (const std::string& name : rig_.Deliver(one_, hub_)) {
    fs::remove(hub_.Inbound() + "/" + name);  // lost on the way
  }
  PlayerRecord ann = Ann1();
  ann.Stats[4] = LevelStats{6, 3, 100, 45};
  ann.Experience = 10;
  PlayerRecord bob = Bob1();
  rig_.Play(one_, {ann, bob});
  // The totals are those of packet 2 again, so a plain send would find nothing changed. The full
  // one makes packet 3, and its arrival after packet 1 shows the hub that 2 is missing.
  ASSERT_EQ(rig_.Run(one_, {"send", "--full"}).exit_code, 0);
  rig_.Deliver(one_, hub_);
  const SysopRun tossed = Toss(hub_);
  EXPECT_NE(tossed.out.find("Asked 1:1/101 again for packet 2."), std::string::npos) << tossed;
  EXPECT_NE(rig_.Run(hub_, {"status"}).out.find("waiting for 2 (asked)"), std::string::npos);
  // The board answers from league/sent; the hub merges the resend.
  EXPECT_EQ(rig_.Deliver(hub_, one_).size(), 2u);  // the request and new standings
  const SysopRun answered = Toss(one_);
  EXPECT_NE(answered.out.find("asks again for 1 packets"), std::string::npos) << answered;
  // The resend goes out under its old number and name, and alone: packet 3 has already arrived and
  // was not asked for.
  EXPECT_EQ(rig_.Deliver(one_, hub_), std::vector<std::string>{"kerblo-1-1-101-2.klp"});
  EXPECT_EQ(Toss(hub_).exit_code, 0);
  // The hub stops waiting once packet 2 is in, even though it came after packet 3.
  EXPECT_EQ(rig_.Run(hub_, {"status"}).out.find("waiting for"), std::string::npos);
  HubToBoards();
  EXPECT_EQ(rig_.Players(one_), FaultFree());
  EXPECT_EQ(rig_.Players(two_), rig_.Players(one_));
}

TEST_F(ProgramLeagueExchange, PacketsTwiceUnderOneAndTwoNamesAndInReverseOrder) {
  PlayFirst();
  rig_.Round();
  PlaySecond();
  ASSERT_EQ(rig_.Run(one_, {"send"}).exit_code, 0);
  PlayerRecord bob = Bob1();
  // Bob's third game makes packet 3 differ from packet 2, which has him at two games. If the older
  // packet, tossed last, overwrote the newer one, the count would fall back from 3 to 2.
  bob.Stats[1] = LevelStats{3, 1, 5, 25};
  PlayerRecord ann = Ann1();
  ann.Stats[4] = LevelStats{6, 3, 100, 45};
  ann.Experience = 10;
  rig_.Play(one_, {ann, bob});
  ASSERT_EQ(rig_.Run(one_, {"send"}).exit_code, 0);
  const std::vector<std::string> moved = rig_.Deliver(one_, hub_);
  ASSERT_EQ(moved.size(), 2u);
  // Held back, then newest first, each twice more: under its own name and
  // under another.
  std::vector<std::string> held;
  for (const std::string& name : moved) {
    held.push_back(ReadBytes(hub_.Inbound() + "/" + name));
    fs::remove(hub_.Inbound() + "/" + name);
  }
  // The index is unsigned, so it is tested and then lowered in one step: with two packets the body
  // runs with i = 1, then i = 0, and ends without wrapping round.
  for (std::size_t i = moved.size(); i-- > 0;) {
    const std::string path = hub_.Inbound() + "/" + moved[i];
    WriteBytes(path, held[i]);
    const SysopRun first = Toss(hub_);
    EXPECT_NE(first.out.find(moved[i] + ": merged"), std::string::npos) << first;
    WriteBytes(path, held[i]);
    const SysopRun again = Toss(hub_, {path});
    EXPECT_NE(again.out.find("was merged before, dropped"), std::string::npos) << again;
    // The same bytes under a name without board or number must still be known as merged, so the
    // hub has to go by the packet's content and not by its file name.
    WriteBytes(hub_.Inbound() + "/kerblo-copy.klp", held[i]);
    const SysopRun renamed = Toss(hub_);
    EXPECT_NE(renamed.out.find("was merged before, dropped"), std::string::npos) << renamed;
  }
  // Merged or dropped, a packet must leave the inbound, or later tosses would meet it again.
  EXPECT_TRUE(FilesIn(hub_.Inbound()).empty());
  HubToBoards();
  // Bob's third Insane game came after what the fault-free run played.
  const std::string players = rig_.Players(one_);
  // Matches the compact JSON text, where the keys stand in alphabetical order and games comes
  // right before high_score. Only Bob has 3 games with a high score of 25.
  EXPECT_NE(players.find("\"games\":3,\"high_score\":25"), std::string::npos) << players;
  EXPECT_EQ(rig_.Players(two_), players);
}

TEST_F(ProgramLeagueExchange, ForgedPacketsAreSetAsideAndChangeNothing) {
  PlayFirst();
  rig_.Round();
  // Taken after a full round, so it already holds both Anns. An empty text here would make the
  // comparisons at the end prove little.
  const std::string before = rig_.Players(one_);
  // The score of 900 is far from the other records' values, so a search for it in the hub's
  // standings shows whether any of these packets got through.
  PlayerRecord cheat = LevelPlayer("Ann", 4, 9, 9, 900, 100);
  // Signed with another key.
  one_.dir->Put("kerblo-league.conf", LeagueRig::BoardConfig(one_, std::string(64, 'b')));
  rig_.Play(one_, {cheat});
  ASSERT_EQ(rig_.Run(one_, {"send"}).exit_code, 0);
  const std::vector<std::string> forged = rig_.Deliver(one_, hub_);
  ASSERT_EQ(forged.size(), 1u);
  const SysopRun refused = Toss(hub_);
  EXPECT_EQ(refused.exit_code, 4) << refused;
  EXPECT_NE(refused.out.find("its signature is not 1:1/101's"), std::string::npos) << refused;
  // The refused packet is kept under its own name in league/bad, and it is the only file there at
  // this point.
  EXPECT_EQ(FilesIn(hub_.dir->File("league/bad")), forged);
  // Board two's genuine packet, but from a session of another address, and
  // from a session without a password.
  rig_.Play(two_, {cheat});
  ASSERT_EQ(rig_.Run(two_, {"send"}).exit_code, 0);
  const std::vector<std::string> genuine = rig_.Deliver(two_, hub_);
  ASSERT_EQ(genuine.size(), 1u);
  const std::string path = hub_.Inbound() + "/" + genuine[0];
  // Kept because the toss takes the file out of the inbound. The later attempts write the same
  // bytes again, so only the session details differ between them.
  const std::string bytes = ReadBytes(path);
  const SysopRun other = Toss(hub_, {"--session", "1:1/101", "--protected", "1", path});
  EXPECT_NE(other.out.find("signed as 1:1/102 but the session was 1:1/101's"), std::string::npos)
      << other;
  WriteBytes(path, bytes);
  // The address now matches the signature, which leaves the missing password as the only reason to
  // refuse.
  const SysopRun open = Toss(hub_, {"--session", "1:1/102", "--protected", "0", path});
  EXPECT_NE(open.out.find("a session without a password"), std::string::npos) << open;
  // Outside the secure inbound and no word from the mailer.
  one_.dir->Put("stray.klp", bytes);
  EXPECT_EQ(Toss(hub_, {one_.dir->File("stray.klp")}).exit_code, 4);
  EXPECT_EQ(rig_.Run(hub_, {"standings", "--json"}).out.find("900"), std::string::npos);
  HubToBoards();
  EXPECT_EQ(rig_.Players(two_), before);
  // Standings forged for a board are refused by it.
  two_.dir->Put("inb/kerblo-standings-1-99.klt", one_.dir->Get("league/standings.klt"));
  // The file put in the inbound is board one's copy, under a name with number 99. Board two must
  // refuse it with exit code 4 and keep the standings it has.
  const SysopRun board_refused = Toss(two_);
  EXPECT_EQ(board_refused.exit_code, 4) << board_refused;
  EXPECT_EQ(rig_.Players(two_), before);
}

TEST_F(ProgramLeagueExchange, APreviousSeasonsPacketIsSetAsideAfterSeasonNew) {
  PlayFirst();
  rig_.Round();
  PlaySecond();
  // Packet 2 is made while the league is still in season 1 and delivered only after the hub has
  // begun season 2.
  ASSERT_EQ(rig_.Run(one_, {"send"}).exit_code, 0);
  const SysopRun season = rig_.Run(hub_, {"season", "new"});
  ASSERT_EQ(season.exit_code, 0) << season;
  rig_.Deliver(one_, hub_);
  const SysopRun tossed = Toss(hub_);
  EXPECT_EQ(tossed.exit_code, 4);
  EXPECT_NE(tossed.out.find("of season 1, the league is in season 2"), std::string::npos) << tossed;
  HubToBoards();
  // The new season starts without players, so an empty list shows both that the boards took the
  // new standings and that the old packet added nobody.
  EXPECT_EQ(rig_.Players(one_), "[]");
  // The boards learnt of the season: their next packets carry everyone again.
  rig_.Round();
  // One round with everyone's latest totals gives the expected text, since after the change of
  // season the boards send all their players and not just the changed ones.
  LeagueRig clean;
  clean.Play(clean.Board(1), {});
  PlayerRecord ann = Ann1();
  ann.Stats[4] = LevelStats{6, 3, 100, 45};
  ann.Experience = 10;
  clean.Play(clean.Board(1), {ann, Bob1()});
  clean.Play(clean.Board(2), {Ann2()});
  clean.Round();
  EXPECT_EQ(rig_.Players(one_), clean.Players(clean.Board(1)));
  // The players' text is equal between a league in season 2 and one in season 1, so the season
  // needs a check of its own.
  EXPECT_NE(rig_.Run(one_, {"standings", "--json"}).out.find("\"season\": 2"), std::string::npos);
}

TEST_F(ProgramLeagueExchange, StandingsWaitingForABoardAreReplacedNotPiledUp) {
  PlayFirst();
  // Board two has no changed players after the first packet, so --full is needed to get one each
  // time. Nothing is delivered to board one in between, which gives its standings three chances to
  // pile up.
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(rig_.Run(two_, {"send", "--full"}).exit_code, 0);
    rig_.Deliver(two_, hub_);
    ASSERT_EQ(Toss(hub_).exit_code, 0);
  }
  const std::string flow = ReadBytes(hub_.Outbound() + "/" + one_.hex + ".flo");
  // Each queued file has a line of its own in the flow file, so one line end means one file to
  // send. The directory must agree with it.
  EXPECT_EQ(std::count(flow.begin(), flow.end(), '\n'), 1) << flow;
  EXPECT_EQ(FilesIn(hub_.dir->File("league/out/1-1-101")).size(), 1u);
  EXPECT_EQ(rig_.Deliver(hub_, one_).size(), 1u);
  EXPECT_EQ(Toss(one_).exit_code, 0);
}

TEST_F(ProgramLeagueExchange, MemberRemoveDropsTheBoardsPlayers) {
  PlayFirst();
  rig_.Round();
  const SysopRun removed = rig_.Run(hub_, {"member", "remove", "1:1/102"});
  ASSERT_EQ(removed.exit_code, 0) << removed;
  rig_.Deliver(hub_, one_);
  ASSERT_EQ(Toss(one_).exit_code, 0);
  const std::string players = rig_.Players(one_);
  EXPECT_EQ(players.find("KB2"), std::string::npos) << players;
  // Guards the check above, which empty standings would pass as well.
  EXPECT_NE(players.find("KB1"), std::string::npos) << players;
  EXPECT_EQ(rig_.Run(hub_, {"status"}).out.find("1:1/102"), std::string::npos);
}

TEST_F(ProgramLeagueExchange, APacketMadeButNotRecordedIsTakenInNotMadeAgain) {
  PlayFirst();
  rig_.Round();
  // Saved before the second send, so it knows of packet 1 only.
  const std::string state = one_.dir->Get("league/board.state");
  PlaySecond();
  ASSERT_EQ(rig_.Run(one_, {"send"}).exit_code, 0);
  const std::string made = one_.dir->Get("league/sent/kerblo-1-1-101-2.klp");
  // The program ended after the packet and before its state: the state is
  // the one before, the flow file without the packet.
  one_.dir->Put("league/board.state", state);
  fs::remove(one_.Outbound() + "/" + hub_.hex + ".flo");
  const SysopRun again = rig_.Run(one_, {"send"});
  ASSERT_EQ(again.exit_code, 0) << again;
  // The state put back ends at packet 1, yet the answer names packet 2: send must have found the
  // packet already made. Making another under the same number could give two different packets 2.
  EXPECT_EQ(again.out, "No player has changed since packet 2.\n");
  EXPECT_EQ(one_.dir->Get("league/sent/kerblo-1-1-101-2.klp"), made);
  // The flow file was removed, so this delivery works only if the second send queued the packet
  // again.
  EXPECT_EQ(rig_.Deliver(one_, hub_), std::vector<std::string>{"kerblo-1-1-101-2.klp"});
  ASSERT_EQ(Toss(hub_).exit_code, 0);
  HubToBoards();
  EXPECT_EQ(rig_.Players(two_), FaultFree());
}

// The standings number held in the hub's state ("hubseq: N"), and the highest
// number of standings queued for any member.
std::uint64_t StateHubSeq(const LeagueSystem& hub) {
  // The search text starts with a line end so that it matches only at the start of a line, and it
  // is 9 characters long, hence the offset. From "hubseq: 12" stoull reads 12 and stops at the
  // line end. Without such a line the result is 0.
  const std::string state = hub.dir->Get("league/hub.state");
  const std::size_t at = state.find("\nhubseq: ");
  return at == std::string::npos ? 0 : std::stoull(state.substr(at + 9));
}
std::uint64_t HighestQueuedStandings(const LeagueSystem& hub) {
  std::uint64_t highest = 0;
  std::error_code error;
  // With the error code given, a directory that does not exist yields an empty walk and the result
  // 0 in place of an exception.
  for (const auto& entry : fs::recursive_directory_iterator(hub.dir->File("league/out"), error)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("kerblo-standings-") || !name.ends_with(".klt")) continue;
    // The number follows the last dash: for kerblo-standings-1-7.klt the text from there is
    // "7.klt", and stoull reads 7 and stops at the dot.
    const std::size_t dash = name.rfind('-');
    highest = std::max<std::uint64_t>(highest, std::stoull(name.substr(dash + 1)));
  }
  return highest;
}

// The hub's toss killed at each call that commits something to the disk, then
// run again: no standings number is ever queued before the state holds it (so
// none is made twice), the packet whose merge the kill cut short is merged by
// the next toss, and everyone ends with the standings of the run without it.
TEST_F(ProgramLeagueExchange, AHubTossKilledAnywhereIsFinishedByTheNextOne) {
  if (const std::string missing = StraceMissing(); !missing.empty()) GTEST_SKIP() << missing;
  const std::string fault_free = FaultFree();
  int kills = 0;
  for (const std::string call : {"rename", "renameat2", "linkat", "unlink", "unlinkat"}) {
    // Each n kills the toss one call later than the run before, from the same fresh start. The
    // loop ends at the first n the toss never reaches; the limit of 30 keeps it from running for
    // ever.
    for (int n = 1;; ++n) {
      ASSERT_LE(n, 30) << call << ": the toss never ran to its end";
      LeagueRig rig;
      LeagueSystem& hub = rig.Hub();
      rig.Play(rig.Board(1), {Ann1()});
      rig.Play(rig.Board(2), {Ann2()});
      rig.Round();
      PlayerRecord ann = Ann1();
      ann.Stats[4] = LevelStats{6, 3, 100, 45};
      ann.Experience = 10;
      rig.Play(rig.Board(1), {ann, Bob1()});
      ASSERT_EQ(rig.Run(rig.Board(1), {"send"}).exit_code, 0);
      ASSERT_EQ(rig.Deliver(rig.Board(1), hub).size(), 1u);

      // For rename and n = 3 this is "inject=rename:signal=KILL:when=3", which sends the kill at
      // the third rename only.
      const std::string inject = "inject=" + call + ":signal=KILL:when=" + std::to_string(n);
      // Leak detection is turned off because LeakSanitizer does not work under a tracer such as
      // strace. When the traced program dies of a signal, strace ends itself with the same one, so
      // killed.signal tells whether the kill took place.
      const SysopRun killed = RunInDirectory(
          hub.dir->Path(), {"strace", "-f", "-o", "/dev/null", "-E", "ASAN_OPTIONS=detect_leaks=0",
                            "-e", inject, LEAGUE_PROGRAM, "--dir", hub.Path(), "toss"});
      const std::string at =
          call + " " + std::to_string(n) + "\n" + ::testing::PrintToString(killed);
      // Right after a kill the state may be ahead of the queue, never behind it: a queued number
      // the state does not know could be given out a second time. After the next toss the two must
      // be equal.
      EXPECT_LE(HighestQueuedStandings(hub), StateHubSeq(hub)) << at;
      const SysopRun again = rig.Run(hub, {"toss"});
      EXPECT_EQ(again.exit_code, 0) << at << "\n" << again;
      EXPECT_EQ(HighestQueuedStandings(hub), StateHubSeq(hub)) << at << "\n" << again;
      for (int board = 1; board <= 2; ++board) {
        rig.Deliver(hub, rig.Board(board));
        EXPECT_EQ(rig.Run(rig.Board(board), {"toss"}).exit_code, 0) << at;
        EXPECT_EQ(rig.Players(rig.Board(board)), fault_free) << at << "\nboard " << board;
      }
      EXPECT_EQ(rig.Players(hub), fault_free) << at;
      // No signal means the toss made fewer than n such calls and ran to its end. That run has
      // passed the same checks by now.
      if (killed.signal == 0) break;
      ++kills;
    }
  }
  // Had no kill taken place, every call name would end its loop at n = 1 and the test would pass
  // without trying anything.
  EXPECT_GT(kills, 3);
}

TEST_F(ProgramLeagueExchange, TwoTossesAtOnceEachMergeWhole) {
  PlayFirst();
  rig_.Round();
  PlaySecond();
  // Ann2 is unchanged, so Cy is what gives board two something new to send and what its merge is
  // recognised by.
  rig_.Play(two_, {Ann2(), LevelPlayer("Cy", 2, 1, 0, -5, 0)});
  ASSERT_EQ(rig_.Run(one_, {"send"}).exit_code, 0);
  ASSERT_EQ(rig_.Run(two_, {"send"}).exit_code, 0);
  const std::vector<std::string> from_one = rig_.Deliver(one_, hub_);
  const std::vector<std::string> from_two = rig_.Deliver(two_, hub_);
  ASSERT_EQ(from_one.size(), 1u);
  ASSERT_EQ(from_two.size(), 1u);
  // binkd may end two sessions at once, each starting a toss of its file.
  SysopRun first;
  SysopRun second;
  // Each thread writes only its own result, and both are joined before either is read. Each toss
  // is given one path, so the two share the hub's files but not a packet.
  std::thread a([&] { first = Toss(hub_, {hub_.Inbound() + "/" + from_one[0]}); });
  std::thread b([&] { second = Toss(hub_, {hub_.Inbound() + "/" + from_two[0]}); });
  a.join();
  b.join();
  EXPECT_EQ(first.exit_code, 0) << first;
  EXPECT_EQ(second.exit_code, 0) << second;
  const std::string players = rig_.Run(hub_, {"standings", "--json"}).out;
  // Both new players must be there: if one toss had written standings from what it read before the
  // other's merge, one of the names would be gone.
  EXPECT_NE(players.find("\"Bob Smith\""), std::string::npos) << players;
  EXPECT_NE(players.find("\"Cy\""), std::string::npos) << players;
  EXPECT_NE(rig_.Run(hub_, {"status"}).out.find("packets through 2"), std::string::npos);
}

TEST_F(ProgramLeagueExchange, TheSysopsCheckLooksAtTheLeaguesFiles) {
  PlayFirst();
  rig_.Round();
  // Shows that the files pass before they are changed, so the complaints below come from the two
  // added lines.
  const SysopRun sound = RunToolProgram(SYSOP_PROGRAM, one_.dir->Path(), {"check"});
  EXPECT_EQ(sound.exit_code, 0) << sound;
  one_.dir->Put("league/standings.klt", one_.dir->Get("league/standings.klt") + "extra\n");
  one_.dir->Put("kerblo-league.conf", one_.dir->Get("kerblo-league.conf") + "just words\n");
  const SysopRun broken = RunToolProgram(SYSOP_PROGRAM, one_.dir->Path(), {"check"});
  // Both complaints are expected from one run, so the check must go on after the first broken
  // file.
  EXPECT_EQ(broken.exit_code, 3) << broken;
  EXPECT_NE(broken.out.find("league/standings.klt: not standings"), std::string::npos) << broken;
  EXPECT_NE(broken.out.find("kerblo-league.conf, line 9: not a setting"), std::string::npos)
      << broken;
}

TEST_F(ProgramLeagueExchange, CommandsAndSettingsRefusedWithTheirExitCodes) {
  // Code 2 stands for a command that does not fit the system's role or cannot be understood, here
  // a hub told to send; code 1 for a well-formed request that clashes with a present member.
  EXPECT_EQ(rig_.Run(hub_, {"send"}).exit_code, 2);
  EXPECT_EQ(rig_.Run(one_, {"season", "new"}).exit_code, 2);
  EXPECT_EQ(rig_.Run(hub_, {"member", "add", "1:1/101", "KB9", "Again"}).exit_code, 1);
  // The address is free here, so the tag already taken by board one is the only ground for
  // refusal.
  EXPECT_EQ(rig_.Run(hub_, {"member", "add", "1:1/103", "KB1", "Same tag"}).exit_code, 1);
  EXPECT_EQ(rig_.Run(hub_, {"member", "add", "1:1/103", "K-3", "Bad tag"}).exit_code, 2);
  EXPECT_EQ(rig_.Run(hub_, {"frobnicate"}).exit_code, 2);
  // The file holds the members' keys, so its permissions must be exactly read and write for the
  // owner. The mask leaves out the file type and compares the permission bits alone.
  EXPECT_EQ(fs::status(hub_.dir->File("league/members")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  two_.dir->Put("kerblo-league.conf", "role = board\n");
  const SysopRun unread = rig_.Run(two_, {"status"});
  EXPECT_EQ(unread.exit_code, 3);
  EXPECT_NE(unread.err.find("the setting league is missing"), std::string::npos) << unread;
  // No key is ever written to the log.
  const std::string log = hub_.dir->Get("league/league.log");
  EXPECT_NE(log.find("member 1:1/101 KB1 added"), std::string::npos) << log;
  const std::string members = hub_.dir->Get("league/members");
  // The key is the 64 characters after the tag and its space, 4 characters in all. The log line
  // found above shows that the log does record this member, so the key's absence means something.
  const std::string key = members.substr(members.find("KB1 ") + 4, 64);
  EXPECT_EQ(log.find(key), std::string::npos);
}

}  // namespace
}  // namespace kerblo::testing
