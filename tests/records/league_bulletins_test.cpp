// KERBLOLG.ANS and KERBLOLG.BBS against hand-written golden files, beside the
// board's own bulletins.
#include "records/league_bulletins.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/record_fixture.h"

namespace kerblo {
namespace {

using testing::ListDir;
using testing::ReadBytes;
using testing::ScratchDir;
using testing::WriteBytes;

std::string Golden(const std::string& name) {
  return ReadBytes(std::string(KERBLO_SOURCE_DIR) + "/tests/golden/" + name);
}

LeaguePlayer Member(const std::string& tag, const std::string& name, std::uint16_t experience) {
  LeaguePlayer player;
  player.Tag = tag;
  player.Record.UserName = name;
  player.Record.Experience = experience;
  return player;
}

// Two boards' players named Ann, a name too long for the column with its tag, a
// server caller whose name carries its own tag; every table in another order.
LeagueStandings FourPlayers() {
  LeagueStandings s;
  s.League = "Kerblo League";
  s.Season = 3;
  s.HubSeq = 17;
  s.To = "1:1/101";
  s.Made = 1799005263;  // 2027-01-03T19:41:03Z
  // 1799005200 is 2027-01-03T19:40:00Z, 63 seconds before Made; KB2's 1797753600 is
  // 2026-12-20T08:00:00Z, two weeks earlier.
  s.Boards = {{"1:1/101", "KB1", "Kerblo Board One", 1799005200, true},
              {"1:1/102", "KB2", "Second Board", 1797753600, false}};
  LeaguePlayer ann1 = Member("KB1", "Ann", 1200);
  // Stats go games, wins, score, high score, at the level's index: here an average of 150 / 3 = 50
  // at level 1.
  ann1.Record.Stats[1] = {3, 2, 150, 90};
  LeaguePlayer ann2 = Member("KB2", "Ann", 45);
  ann2.Record.Stats[2] = {4, 3, 2500, 1200};
  ann2.Record.Stats[4] = {2, 2, 60, 40};
  // 24 characters, where the column holds 19: the tag takes four with its @, so 15 of the name
  // stay, as Bartholomew Hig@KB2.
  LeaguePlayer bart = Member("KB2", "Bartholomew Higginbotham", 5);
  bart.Record.Stats[3] = {5, 1, 10, 10};
  LeaguePlayer zed = Member("KB1", "Zed@SRV", 300);
  zed.Record.Stats[1] = {1, 0, -30, 0};
  s.Players = {ann1, ann2, bart, zed};
  return s;
}

class LeagueBulletinsTest : public ::testing::Test {
 protected:
  std::string Ans() const { return ReadBytes(files.PathOf(kLeagueAnsiBulletinName)); }
  std::string Bbs() const { return ReadBytes(files.PathOf(kLeaguePlainBulletinName)); }

  // files is built from dir and share, so both must stay declared before it: members are
  // initialized in the order they are declared.
  ScratchDir dir;
  ShareState share;
  RecordFiles files{dir.Path().string(), share};
};

TEST_F(LeagueBulletinsTest, BothFilesMatchTheGoldenBytesAndLeaveTheBoardsOwn) {
  WriteBytes(files.PathOf(kAnsiBulletinName), "board ans");
  WriteBytes(files.PathOf(kPlainBulletinName), "board bbs");
  // An old file of 20000 bytes would leave its tail behind the new text if it were only written
  // over, and the compare would fail.
  WriteBytes(files.PathOf(kLeagueAnsiBulletinName), std::string(20000, 'a'));
  ASSERT_TRUE(WriteLeagueBulletins(FourPlayers(), files).Ok());
  EXPECT_EQ(Ans(), Golden("KERBLOLG.ANS"));
  EXPECT_EQ(Bbs(), Golden("KERBLOLG.BBS"));
  EXPECT_EQ(ReadBytes(files.PathOf(kAnsiBulletinName)), "board ans");
  EXPECT_EQ(ReadBytes(files.PathOf(kPlainBulletinName)), "board bbs");
  // No KERBLO.DAT was written and none may appear: the bulletins need only the standings passed
  // in. A temporary left behind would show here too.
  EXPECT_EQ(ListDir(dir.Path().string()),
            (std::vector<std::string>{"KERBLO.ANS", "KERBLO.BBS", "KERBLOLG.ANS", "KERBLOLG.BBS"}));
}

TEST_F(LeagueBulletinsTest, ManyPlayersShowTheBestTenAndLongLeagueNamesFit) {
  LeagueStandings s = FourPlayers();
  s.League = std::string(70, 'L');
  s.Players.clear();
  for (std::uint16_t i = 1; i <= 25; ++i) {
    // Experience equals the number, so there are no ties; even numbers play on KB1 and odd ones on
    // KB2, which gives the tags looked for below.
    s.Players.push_back(Member(i % 2 == 0 ? "KB1" : "KB2", "P" + std::to_string(i), i));
  }
  ASSERT_TRUE(WriteLeagueBulletins(s, files).Ok());
  const std::string bbs = Bbs();
  EXPECT_EQ(bbs.find('\x1b'), std::string::npos);
  EXPECT_TRUE(Ans().ends_with("\r\n\x1b[0m\r\n"));
  std::size_t start = 0;
  while (start < bbs.size()) {
    const std::size_t end = bbs.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    EXPECT_LE(end - start, 79u) << bbs.substr(start, end - start);
    start = end + 2;
  }
  // A line holds 79 columns and the text after the name takes 36, so 43 of the 70 letters are
  // left. This search alone would also match a longer run of L; the width check above rules that
  // out.
  EXPECT_NE(bbs.find(std::string(43, 'L') + " - standings of 2027-01-03 19:41 UTC\r\n"),
            std::string::npos);
  // The experience table: P25 down to P16, and no one below.
  EXPECT_NE(bbs.find("Title\r\nP25@KB2             25 "), std::string::npos);
  EXPECT_NE(bbs.find("\r\nP16@KB1             16 "), std::string::npos);
  EXPECT_EQ(bbs.find("\r\nP15@KB2 "), std::string::npos);
}

TEST_F(LeagueBulletinsTest, ABulletinThatCannotBePutInPlaceLeavesNoTemporary) {
  WriteBytes(files.PathOf(kLeagueAnsiBulletinName), "old ans");
  // A directory under the bulletin's name makes the last step fail, since a file cannot be renamed
  // over a directory.
  ASSERT_EQ(mkdir(files.PathOf(kLeaguePlainBulletinName).c_str(), 0755), 0);
  EXPECT_FALSE(WriteLeagueBulletins(FourPlayers(), files).Ok());
  const auto names = ListDir(dir.Path().string());
  EXPECT_EQ(std::count_if(names.begin(), names.end(),
                          [](const std::string& n) { return n.ends_with(".tmp"); }),
            0);
}

}  // namespace
}  // namespace kerblo
