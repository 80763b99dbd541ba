// The hub's merge on packets a board makes of its player file as it changes:
// whatever order, repetition or loss the packets meet, the rows that reach
// the hub leave it with the same standings; rows that cannot be true are set
// aside; and every state file reads back as it was written.
#include "league/hub_merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "league/board_state.h"
#include "support/record_fixture.h"

namespace kerblo::league {
namespace {

using kerblo::testing::LevelPlayer;

// Passed both to the maker of packets and to the hub's merge; a packet counts when the two names
// agree, as the "Other League" merge further down shows.
constexpr std::string_view kLeague = "Kerblo League";
// Fixed, in seconds since 1970, so that the tests of waiting times can name the exact second at
// which something falls due.
constexpr std::int64_t kNow = 1799005263;

// The key is 32 times the low byte of the node number: node 101 gives 0x65 and node 102 gives
// 0x66. That keeps the keys of these members distinct, but nodes 256 apart would share one.
Member MemberOf(std::uint16_t node, const std::string& tag) {
  Member member{FtnAddress{1, 1, node}, tag, "Board " + tag, {}};
  member.Key.fill(static_cast<std::uint8_t>(node));
  return member;
}

// A board playing: each step its file as it then is, and the packet a send
// made of it.
struct PlayingBoard {
  // Making a packet updates state with what was sent, so the order of the Send calls settles each
  // packet's Seq and the row versions in it.
  Member member;
  BoardState state;
  std::vector<ScorePacket> packets;

  // The file must differ from the one sent before, since an unchanged file yields no packet and
  // fails the assertion. ASSERT_TRUE leaves Send alone, not the calling test, which then goes on
  // with one packet fewer.
  void Send(const std::vector<PlayerRecord>& file, std::int64_t clock = kNow) {
    std::optional<ScorePacket> packet =
        MakePacket(state, kLeague, member.Address, file, false, clock);
    ASSERT_TRUE(packet.has_value());
    packets.push_back(*packet);
  }
};

// Three visits on board KB1: Ann plays twice, Bob once; every packet holds
// only what changed.
PlayingBoard ThreeVisits() {
  // Seq 1 carries Ann at version 1, Seq 2 carries Bob, and Seq 3 carries Ann at version 2. The
  // tests address these packets by index, so index 1 is Seq 2.
  PlayingBoard board{MemberOf(101, "KB1"), {}, {}};
  PlayerRecord ann = LevelPlayer("Ann", 4, 2, 1, 30, 25);
  ann.Experience = 2;
  board.Send({ann});
  PlayerRecord bob = LevelPlayer("Bob", 1, 1, 0, -12, 0);
  board.Send({ann, bob});
  // Totals, not gains: games go from 2 to 5, wins from 1 to 3, the score from 30 to 90 and the
  // high score from 25 to 40. Two more wins in three more games is a gain the hub accepts.
  ann.Stats[4] = LevelStats{5, 3, 90, 40};
  ann.Experience = 9;
  board.Send({ann, bob});
  return board;
}

// Copies the rows into a fresh state, so gaps, rows set aside and the hub's counters stay out of
// the comparison. Those may differ with the order of arrival while the standings agree.
std::string RowsOf(const HubState& state) {
  HubState rows_only;
  rows_only.Rows = state.Rows;
  return FormatHubState(rows_only);
}

// Takes indexes into board.packets, not Seq numbers. An index may be repeated or left out to play
// a duplicate or a loss, and at() throws on one that does not exist.
HubState MergeInOrder(const PlayingBoard& board, const std::vector<std::size_t>& order) {
  HubState state;
  for (const std::size_t i : order) {
    MergePacket(state, kLeague, board.member, board.packets.at(i), kNow);
  }
  return state;
}

TEST(HubMerge, PacketsOnlyOfWhatChangedWithVersions) {
  const PlayingBoard board = ThreeVisits();
  ASSERT_EQ(board.packets.size(), 3u);
  EXPECT_EQ(board.packets[1].Rows.size(), 1u);  // Bob only: Ann had not changed
  EXPECT_EQ(board.packets[2].Rows.at(0).Record.UserName, "Ann");
  EXPECT_EQ(board.packets[2].Rows.at(0).Version, 2u);
  EXPECT_EQ(board.packets[2].Seq, 3u);
  // MakePacket needs a state it can change and board is const, hence the copy. The file given
  // holds the same two records as last sent, Ann's newest and Bob's, so there is nothing to put in
  // a packet.
  BoardState after = board.state;
  EXPECT_FALSE(MakePacket(after, kLeague, board.member.Address,
                          {board.packets[2].Rows[0].Record, board.packets[1].Rows[0].Record}, false,
                          kNow)
                   .has_value());
}

// Ann is in two of the packets, which makes the row version matter: when Seq 3 arrives before Seq
// 1, her version 1 row must not replace version 2.
TEST(HubMerge, AnyOrderAndRepetitionGiveTheSameStandings) {
  const PlayingBoard board = ThreeVisits();
  const std::string expected = RowsOf(MergeInOrder(board, {0, 1, 2}));
  // After the board tag come version 2 and experience 9, then twelve zeros for the four numbers of
  // each of levels 1 to 3, then level 4 with 5 games, 3 wins, score 90 and high score 40.
  EXPECT_NE(expected.find("row: KB1 2 9 0 0 0 0 0 0 0 0 0 0 0 0 5 3 90 40 Ann"), std::string::npos)
      << expected;
  // Each order holds all three indexes at least once. Without that, a gap would remain and the
  // checks on Progress below would fail.
  const std::vector<std::vector<std::size_t>> orders = {
      {2, 1, 0}, {0, 0, 1, 1, 2, 2}, {2, 0, 2, 1}, {1, 2, 0, 1}};
  for (const auto& order : orders) {
    const HubState state = MergeInOrder(board, order);
    EXPECT_EQ(RowsOf(state), expected) << ::testing::PrintToString(order);
    const MemberProgress& progress = state.Progress.at(board.member.Address);
    EXPECT_EQ(progress.Through, 3u);
    EXPECT_TRUE(progress.Gaps.empty());
  }
}

// Packet 0 is repeated after packet 1 was merged, so recognising a duplicate cannot rest on
// comparing with the latest Seq alone.
TEST(HubMerge, APacketSeenTwiceIsADuplicateAndChangesNothing) {
  const PlayingBoard board = ThreeVisits();
  HubState state = MergeInOrder(board, {0, 1});
  const std::string before = RowsOf(state);
  EXPECT_EQ(MergePacket(state, kLeague, board.member, board.packets[1], kNow).Kind,
            MergeKind::kDuplicate);
  EXPECT_EQ(MergePacket(state, kLeague, board.member, board.packets[0], kNow).Kind,
            MergeKind::kDuplicate);
  EXPECT_EQ(RowsOf(state), before);
}

// Indexes 0 and 2 are Seq 1 and Seq 3, which leaves Seq 2 as the one gap.
TEST(HubMerge, AGapIsRecordedAskedForWhenDueAndClosedByTheResend) {
  const PlayingBoard board = ThreeVisits();
  HubState state = MergeInOrder(board, {0, 2});
  MemberProgress& progress = state.Progress.at(board.member.Address);
  ASSERT_EQ(progress.Gaps.size(), 1u);
  EXPECT_EQ(progress.Gaps.begin()->first, 2u);
  // DueGaps also notes when it asked, so the order of these calls matters. The gap seen at kNow
  // falls due 3600 seconds later; that call restarts the wait, so 3601 gives nothing and 7200
  // gives Seq 2 again.
  EXPECT_TRUE(DueGaps(progress, kNow + 3599, 3600).empty());
  EXPECT_EQ(DueGaps(progress, kNow + 3600, 3600), std::vector<std::uint64_t>{2});
  EXPECT_TRUE(DueGaps(progress, kNow + 3601, 3600).empty()) << "asked again at once";
  EXPECT_EQ(DueGaps(progress, kNow + 7200, 3600), std::vector<std::uint64_t>{2});
  // A gap the board can no longer fill is given up after a month.
  MemberProgress old = progress;
  // Run on a copy, because giving up erases the gap, and the resend below needs it still open in
  // the hub's own state.
  EXPECT_TRUE(DueGaps(old, kNow + kForgetGapSeconds + 1, 3600).empty());
  EXPECT_TRUE(old.Gaps.empty());
  // The resent packet closes the gap, and the standings are those of no loss.
  MergePacket(state, kLeague, board.member, board.packets[1], kNow + 7300);
  EXPECT_TRUE(state.Progress.at(board.member.Address).Gaps.empty());
  EXPECT_EQ(RowsOf(state), RowsOf(MergeInOrder(board, {0, 1, 2})));
}

TEST(HubMerge, OnlyTheCurrentSeasonAndLeagueMerge) {
  const PlayingBoard board = ThreeVisits();
  HubState state = MergeInOrder(board, {0});
  // Moves the hub from season 1 to season 2 and empties the rows, while the board's packets made
  // so far still carry season 1.
  StartSeason(state);
  EXPECT_EQ(state.Season, 2u);
  EXPECT_TRUE(state.Rows.empty());
  EXPECT_EQ(MergePacket(state, kLeague, board.member, board.packets[1], kNow).Kind,
            MergeKind::kOtherSeason);
  // This packet is of the old season as well, so the answer kOtherLeague shows that the league is
  // checked before the season.
  EXPECT_EQ(MergePacket(state, "Other League", board.member, board.packets[2], kNow).Kind,
            MergeKind::kOtherLeague);
  EXPECT_TRUE(state.Rows.empty());

  // The board learns of the season from standings and sends everything again,
  // numbered on; the hub takes that packet as the first of the season.
  PlayingBoard next = board;
  // Joining makes both unchanged players due for sending again, but the numbering runs on: the new
  // packet is Seq 4. Its First of 4 tells the hub where the season begins, so Seq 1 to 3 are not
  // counted as gaps.
  JoinSeason(next.state, 2);
  next.Send({board.packets[2].Rows[0].Record, board.packets[1].Rows[0].Record});
  EXPECT_EQ(next.packets.back().Rows.size(), 2u);
  EXPECT_EQ(next.packets.back().First, 4u);
  EXPECT_EQ(MergePacket(state, kLeague, next.member, next.packets.back(), kNow).Kind,
            MergeKind::kMerged);
  EXPECT_EQ(state.Rows.size(), 2u);
  EXPECT_TRUE(state.Progress.at(next.member.Address).Gaps.empty());
}

TEST(HubMerge, ImpossibleGainsAreSetAsideAndSaneRowsStillCount) {
  const PlayerRecord before = LevelPlayer("Ann", 2, 10, 4, 200, 80);
  struct Case {
    const char* reason;
    PlayerRecord row;
  };
  // One win more than before, from 4 to 5, with experience starting at 0: the gain is one point
  // over what a single win can bring.
  PlayerRecord exp_jump = LevelPlayer("Ann", 2, 11, 5, 260, 80);
  exp_jump.Experience = kMaxWinExperience + 1;
  // Every row is measured against 10 games, 4 wins and score 200. For example, 11 games with 6
  // wins means two wins gained in one game, and the score case gains one point more than two games
  // can give.
  const std::vector<Case> cases = {
      {"games-fell", LevelPlayer("Ann", 2, 9, 4, 200, 80)},
      {"wins-fell", LevelPlayer("Ann", 2, 11, 3, 200, 80)},
      {"wins-above-games", LevelPlayer("Ann", 2, 11, 6, 200, 80)},
      {"score-above-games", LevelPlayer("Ann", 2, 12, 4, 200 + 2 * kMaxGameScore + 1, 80)},
      {"high-score-above-one-game", LevelPlayer("Ann", 2, 11, 5, 250, kMaxGameScore + 1)},
      {"experience-above-wins", exp_jump},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ImpossibleGain(&before, c.row), c.reason);
  }
  // The limit itself is allowed: two more games may bring exactly twice kMaxGameScore. An empty
  // reason means the row is accepted.
  EXPECT_EQ(ImpossibleGain(&before, LevelPlayer("Ann", 2, 12, 4, 200 + 2 * kMaxGameScore, 80)), "");
  // With no earlier row the totals are judged by themselves, here 4 wins in 3 games.
  EXPECT_EQ(ImpossibleGain(nullptr, LevelPlayer("Ann", 1, 3, 4, 0, 0)), "wins-above-games");

  // In a merge: the impossible row is set aside, the next sane one counts.
  const Member member = MemberOf(101, "KB1");
  HubState state;
  // Merged first so the hub has a stored row to measure the next one against.
  ScorePacket packet{std::string(kLeague), 1, member.Address, 1, 1, kNow, {{1, before}}};
  MergePacket(state, kLeague, member, packet, kNow);
  packet.Seq = 2;
  // Rows are judged one by one: Ann's drop from 10 games to 9 is set aside while Bob, in the same
  // packet, is applied.
  packet.Rows = {{2, cases[0].row}, {2, LevelPlayer("Bob", 1, 1, 1, 20, 20)}};
  const MergeResult result = MergePacket(state, kLeague, member, packet, kNow);
  EXPECT_EQ(result.SetAside, 1);
  EXPECT_EQ(result.Applied, 1);
  ASSERT_EQ(state.SetAside.size(), 1u);
  EXPECT_EQ(state.SetAside[0].Reason, "games-fell");
  EXPECT_EQ(state.Rows.at({"KB1", "Ann"}).Record.Stats[2].Games, 10);
  packet.Seq = 3;
  // Measured against the stored 10 games, not the 9 that were set aside, so 12 games with one more
  // win is a sane gain.
  packet.Rows = {{3, LevelPlayer("Ann", 2, 12, 5, 230, 80)}};
  MergePacket(state, kLeague, member, packet, kNow);
  EXPECT_EQ(state.Rows.at({"KB1", "Ann"}).Record.Stats[2].Games, 12);
}

TEST(HubMerge, TwoBoardsPlayersOfOneNameAreTwoPlayers) {
  const Member one = MemberOf(101, "KB1");
  const Member two = MemberOf(102, "KB2");
  HubState state;
  // Both boards send Seq 1 of their own. Numbering is kept per member address and rows per board
  // tag and name, so neither packet hides the other.
  MergePacket(state, kLeague, one,
              {std::string(kLeague),
               1,
               one.Address,
               1,
               1,
               kNow,
               {{1, LevelPlayer("Ann", 4, 2, 1, 30, 25)}}},
              kNow);
  MergePacket(
      state, kLeague, two,
      {std::string(kLeague), 1, two.Address, 1, 1, kNow, {{1, LevelPlayer("Ann", 3, 1, 1, 9, 9)}}},
      kNow);
  const std::vector<Member> members = {one, two};
  const LeagueStandings standings =
      MakeStandings(state, kLeague, members, one.Address, kNow, 86400);
  ASSERT_EQ(standings.Players.size(), 2u);
  EXPECT_EQ(LeagueDisplayName(standings.Players[0]), "Ann@KB1");
  EXPECT_EQ(LeagueDisplayName(standings.Players[1]), "Ann@KB2");
  EXPECT_EQ(standings.Players[1].Record.Stats[3].Games, 1);

  // A member removed takes its players with it.
  DropFormerMembers(state, {one});
  EXPECT_EQ(MakeStandings(state, kLeague, {one}, one.Address, kNow, 86400).Players.size(), 1u);
}

// The second board's clock is a day slow and its packets arrive in reverse, yet the row version
// alone picks Ann's newer row. Her score falls from 30 to 25 over one more game, which is no
// impossible gain.
TEST(HubMerge, TheBoardsClockDecidesNothing) {
  PlayingBoard right{MemberOf(101, "KB1"), {}, {}};
  PlayingBoard wrong{MemberOf(101, "KB1"), {}, {}};
  const std::vector<std::vector<PlayerRecord>> files = {
      {LevelPlayer("Ann", 4, 2, 1, 30, 25)},
      {LevelPlayer("Ann", 4, 3, 1, 25, 25), LevelPlayer("Bob", 2, 1, 1, 12, 12)}};
  for (const auto& file : files) {
    right.Send(file, kNow);
    wrong.Send(file, kNow - 86400);
  }
  EXPECT_EQ(RowsOf(MergeInOrder(right, {0, 1})), RowsOf(MergeInOrder(wrong, {1, 0})));
}

TEST(HubMerge, InactiveAfterSilence) {
  const Member member = MemberOf(101, "KB1");
  HubState state;
  // Exactly fourteen days of silence already makes a board inactive; one second less, as in the
  // second check, leaves it active.
  state.Progress[member.Address].LastHeard = kNow - std::int64_t{14} * 86400;
  EXPECT_FALSE(
      MakeStandings(state, kLeague, {member}, member.Address, kNow, std::int64_t{14} * 86400)
          .Boards.at(0)
          .Active);
  EXPECT_TRUE(
      MakeStandings(state, kLeague, {member}, member.Address, kNow - 1, std::int64_t{14} * 86400)
          .Boards.at(0)
          .Active);
}

TEST(HubMerge, StateFilesReadBackAsWritten) {
  const PlayingBoard board = ThreeVisits();
  // Leaving out Seq 2 keeps a gap open, so the text has one to carry. The row set aside has a
  // space in its name, which the reader must keep whole.
  HubState state = MergeInOrder(board, {0, 2});
  state.SetAside.push_back(
      SetAsideRow{board.member.Address, 4, kNow, "KB1", "games-fell", "Mary Ann"});
  state.HubSeq = 12;
  state.Requests = 3;
  const std::string text = FormatHubState(state);
  const std::optional<HubState> read = ParseHubState(text);
  ASSERT_TRUE(read.has_value());
  // Compares texts, not fields, so a field that FormatHubState does not write would go unnoticed
  // here.
  EXPECT_EQ(FormatHubState(*read), text);
  // A row cut short refuses the whole file instead of being skipped.
  EXPECT_FALSE(ParseHubState("KERBLO-HUB 1\nrow: KB1 1 2\n").has_value());

  const std::vector<Member> members = {MemberOf(101, "KB1"), MemberOf(102, "KB2")};
  const std::optional<std::vector<Member>> members_read = ParseMembers(FormatMembers(members));
  ASSERT_TRUE(members_read.has_value());
  EXPECT_EQ(FormatMembers(*members_read), FormatMembers(members));

  const std::string board_text = FormatBoardState(board.state);
  const std::optional<BoardState> board_read = ParseBoardState(board_text);
  ASSERT_TRUE(board_read.has_value());
  EXPECT_EQ(FormatBoardState(*board_read), board_text);
}

}  // namespace
}  // namespace kerblo::league
