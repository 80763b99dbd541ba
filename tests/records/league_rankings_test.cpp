// The league's orders, names fitted to the rankings' column, and a player's place.
#include "records/league_rankings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kerblo {
namespace {

LeaguePlayer Member(const std::string& tag, const std::string& name, std::uint16_t experience) {
  LeaguePlayer player;
  player.Tag = tag;
  player.Record.UserName = name;
  player.Record.Experience = experience;
  return player;
}

TEST(LeagueRankName, KeepsTheTagOfALongName) {
  const struct {
    const char* tag;
    const char* name;
    const char* shown;
  } cases[] = {
      {"KB1", "Ann", "Ann@KB1"},
      {"KB1", "Exactly fifteen", "Exactly fifteen@KB1"},   // 19: fits whole
      {"KB1", "Exactly sixteen!", "Exactly sixteen@KB1"},  // 20: the last letter cut
      {"ABCDEFGH", "Abcdefghijklmnopqrstuvwxyz", "Abcdefghij@ABCDEFGH"},
      {"KB2", "Abcdefghijklmnopqrstu@SRV", "Abcdefghijklmnopqrs"},  // its own tag: cut as ever
  };
  for (const auto& c : cases) {
    const std::string shown = LeagueRankName(Member(c.tag, c.name, 0));
    EXPECT_EQ(shown, c.shown) << c.name;
    EXPECT_LE(shown.size(), kRankNameWidth);
  }
}

TEST(LeagueRankings, OrdersEveryPlayerAndCountsPlaces) {
  LeagueStandings s;
  s.Players = {Member("KB1", "Ann", 10), Member("KB2", "Ann", 30), Member("KB1", "Bob", 30),
               Member("KB2", "Cy", 5)};
  s.Players[3].Record.Stats[2] = {2, 1, 40, 30};
  s.Players[0].Record.Stats[2] = {1, 0, 5, 5};

  std::vector<std::string> by_experience;
  for (const LeaguePlayer* p : LeagueOrder(s, 0)) by_experience.push_back(LeagueDisplayName(*p));
  // Equal experience keeps the file's order.
  EXPECT_EQ(by_experience, (std::vector<std::string>{"Ann@KB2", "Bob@KB1", "Ann@KB1", "Cy@KB2"}));
  EXPECT_EQ(LeaguePlace(s, s.Players[1], 0), 1u);
  EXPECT_EQ(LeaguePlace(s, s.Players[2], 0), 1u);  // tied: the same place
  EXPECT_EQ(LeaguePlace(s, s.Players[0], 0), 3u);
  EXPECT_EQ(LeaguePlace(s, s.Players[3], 0), 4u);
  // Championship: Cy won, the never-played are ahead of Ann's game without a win.
  EXPECT_EQ(LeaguePlace(s, s.Players[3], 2), 1u);
  EXPECT_EQ(LeaguePlace(s, s.Players[1], 2), 2u);
  EXPECT_EQ(LeaguePlace(s, s.Players[0], 2), 4u);

  const Rankings table = LeagueRankings(s, 2);
  EXPECT_EQ(table.RankCount, 4);
  EXPECT_EQ(table.RankTable[1].UserName, "Cy@KB2");
  EXPECT_EQ(table.RankTable[1].Stats[2].Score, 40);
  EXPECT_EQ(table.RankTable[4].UserName, "Ann@KB1");

  EXPECT_EQ(FindLeaguePlayer(s, "KB2", "Ann"), &s.Players[1]);
  EXPECT_EQ(FindLeaguePlayer(s, "KB3", "Ann"), nullptr);
  EXPECT_EQ(FindLeaguePlayer(s, "KB1", "ann"), nullptr);
}

TEST(LeagueRankings, HoldsFifteenOfManyAndCountsThemAll) {
  LeagueStandings s;
  for (int i = 0; i < 70000; ++i) {
    s.Players.push_back(
        Member("KB1", "P" + std::to_string(i), static_cast<std::uint16_t>(i % 1000)));
  }
  const Rankings table = LeagueRankings(s, 0);
  EXPECT_EQ(table.RankCount, 65535);  // the count's field holds no more
  EXPECT_EQ(table.SlotsFilled(), 15);
  EXPECT_EQ(table.RankTable[1].UserName, "P999@KB1");
  EXPECT_EQ(table.RankTable[2].UserName, "P1999@KB1");
  EXPECT_EQ(LeagueTimeText(1799005263), "2027-01-03 19:41 UTC");
}

}  // namespace
}  // namespace kerblo
