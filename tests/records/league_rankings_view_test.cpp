// The league's rankings in the rankings view on a fake line, and the reading of
// the league's files that decides whether the view offers them.
#include "records/league_rankings_view.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "records/rankings_view.h"
#include "support/door_rig.h"
#include "support/record_fixture.h"
#include "terminal/ansi.h"
#include "terminal/cp437.h"

namespace kerblo {
namespace {

using testing::DoorRig;
using testing::LevelPlayer;
using testing::Player;
using testing::ScratchDir;
using testing::WithoutSequences;
using testing::WriteBytes;

std::string C(int color) { return ansi::Color(color); }
// The view sends code page 437 bytes, so the frame characters, UTF-8 in this source, are turned
// into those before comparing.
std::string U(const char* utf8) { return Cp437FromUtf8(utf8); }

// Must stay above kStandings, which is built from it: variables of one file are initialized in the
// order they stand.
const std::string kSig(64, 'a');
// The same moment as the made line of kStandings; the times the tests pass as now are counted from
// it, so the two must change together.
constexpr std::int64_t kMade = 1799005263;  // 2027-01-03T19:41:03Z
constexpr std::int64_t kDay = 86400;

// Board KB1 (this board, where JOHN SMITH plays) and board KB2, each with an Ann.
const std::string kStandings =
    "KERBLO-STANDINGS 1\n"
    "league: Kerblo League\n"
    "season: 3\n"
    "hubseq: 17\n"
    "to: 1:1/101\n"
    "made: 2027-01-03T19:41:03Z\n"
    "board: 1:1/101 KB1 2027-01-03T19:40:00Z 1 Kerblo Board One\n"
    "board: 1:1/102 KB2 2027-01-03T18:00:00Z 1 Second Board\n"
    "player: KB1 120 0 0 0 0 3 2 240 100 0 0 0 0 0 0 0 0 JOHN SMITH\n"
    "player: KB1 40 0 0 0 0 2 1 60 50 0 0 0 0 0 0 0 0 Ann\n"
    "player: KB2 300 0 0 0 0 5 4 500 150 0 0 0 0 0 0 0 0 Ann\n"
    "player: KB2 10 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 Bartholomew Higginbotham\n"
    "sig: " +
    kSig + "\n";

// Gives the view of a caller whose board is tag. EXPECT is used since an ASSERT cannot stand in a
// function that returns a value; if the parsing fails, empty standings keep the test from reading
// an empty optional.
LeagueView League(const std::string& tag = "KB1") {
  std::optional<ParsedStandings> parsed = ParseLeagueStandings(kStandings);
  EXPECT_TRUE(parsed.has_value());
  return LeagueView{tag, parsed ? parsed->Standings : LeagueStandings{}};
}

class LeagueRankingsViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::WriteRecordFile(files.RecordPath(),
                             {LevelPlayer("Eddie", 2, 4, 3, 150, 80), Player("JOHN SMITH", 3)});
    // 12 in memory against 3 in the record file: a view that saved the caller first would change
    // the file's 3, which is how a test sees that the league's list did not.
    current = Player("JOHN SMITH", 12);
  }

  ScratchDir dir;
  ShareState share;
  RecordFiles files{dir.Path().string(), share};
  DoorRig rig;
  PlayerRecord current;
};

TEST_F(LeagueRankingsViewTest, TheLeaguesChampionshipListWithTheCallersPlace) {
  const LeagueView league = League();
  // x and 9 are no choices of the first menu, 7 and x none of the second: they must be passed over
  // without an echo, leaving L and then 2.
  rig.line.Type("x9L7x2");
  ASSERT_TRUE(
      ViewRankings(rig.door, files, current, nullptr, LeagueOffer{&league, kMade + 3600}).Ok());
  // A player's line in kStandings has the experience, then games, wins, score and high score for
  // levels 1 to 4, so JOHN SMITH's 3 2 240 100 is level 2, with an average of 240 / 3 = 80. A
  // player without games has a row that ends after the games column, and still counts in the 4.
  const std::string expected =
      "View Rankings.\n\r\n\r\n\r"
      "   0:Experience\n\r   1:Insane\n\r   2:Championship\n\r   3:Intermediate\n\r"
      "   4:Novice\n\r   L:League rankings (Kerblo League)\n\r\n\r"
      "View wich rankings? League.\n\r"
      "View which league rankings (0-4)? Championship.\n\r"
      "\n\r\n\r\n\r" +
      U("═════════════════════════════[League Rankings]═════════════════[") + "Championship" +
      U("]══") +
      "\n\r\n\r"
      "User Name           Experience     Games     Wins      Score     Average   High\n\r"
      "Ann@KB2             300            5         4         500       100       150 \n\r"
      "JOHN SMITH@KB1      120            3         2         240       80        100 \n\r"
      "Ann@KB1             40             2         1         60        30        50  \n\r"
      "Bartholomew Hig@KB2 10             0         \n\r"
      "\n\rYour place: 2 of 4\n\r"
      "JOHN SMITH@KB1      120            3         2         240       80        100 \n\r"
      "Kerblo League standings of 2027-01-03 19:41 UTC.\n\r" +
      U("═══════════════════════════════════════════════════════════════════════════════") +
      "\n\r\n\r\n\r";
  const std::string sent = rig.TakeSent();
  EXPECT_EQ(WithoutSequences(sent), expected);
  EXPECT_NE(sent.find(ansi::ClearScreen()), std::string::npos);
  // The league's choice and its title in their own colour; the rows as the board's.
  EXPECT_NE(sent.find(C(13) + "   L:League rankings (Kerblo League)\n\r"), std::string::npos);
  EXPECT_NE(sent.find(C(13) + "League.\n\r" + C(3) + "View which league rankings (0-4)? " + C(12) +
                      "Championship.\n\r"),
            std::string::npos);
  EXPECT_NE(sent.find(C(13) + "League Rankings" + C(3)), std::string::npos);
  EXPECT_NE(sent.find(C(15) + "Ann@KB2             " + C(11) + "300            " + C(9)),
            std::string::npos);
  // The league's list reads no record file: the caller's record was not saved.
  EXPECT_EQ(testing::ReadRecordFile(files.RecordPath())[1].Experience, 3);
}

TEST_F(LeagueRankingsViewTest, StandingsThreeDaysOldSaySo) {
  const LeagueView league = League();
  // The age counts whole days, and the line starts at three: one second short of 3 days shows
  // none, while 10 days and 5000 seconds shows 10.
  const struct {
    std::int64_t now;
    const char* line;  // null: no such line
  } cases[] = {
      {kMade + 3 * kDay - 1, nullptr},
      {kMade + 3 * kDay, "These standings are 3 days old.\n\r"},
      {kMade + 10 * kDay + 5000, "These standings are 10 days old.\n\r"},
  };
  for (const auto& c : cases) {
    DoorRig view_rig;
    // A small l chooses the league as well as L does.
    view_rig.line.Type("l0");
    ASSERT_TRUE(
        ViewRankings(view_rig.door, files, current, nullptr, LeagueOffer{&league, c.now}).Ok());
    const std::string sent = view_rig.TakeSent();
    const std::string text = WithoutSequences(sent);
    EXPECT_NE(text.find("Kerblo League standings of 2027-01-03 19:41 UTC.\n\r"), std::string::npos);
    if (c.line == nullptr) {
      EXPECT_EQ(text.find("days old"), std::string::npos) << c.now;
    } else {
      EXPECT_NE(sent.find(C(12) + c.line + C(3)), std::string::npos) << c.now;
    }
  }
}

TEST_F(LeagueRankingsViewTest, ACallerNotInTheStandingsIsToldSo) {
  // The same name on another board is another player.
  const LeagueView league = League("KB2");
  rig.line.Type("L0");
  ASSERT_TRUE(ViewRankings(rig.door, files, current, nullptr, LeagueOffer{&league, kMade}).Ok());
  const std::string text = WithoutSequences(rig.TakeSent());
  EXPECT_NE(text.find("User Name           Experience     Title\n\r"
                      "Ann@KB2             300            Pro Kerblo II\n\r"
                      "JOHN SMITH@KB1      120            Advanced Kerbloist\n\r"),
            std::string::npos);
  // The message stands in for both the place line and the caller's own row, so the standings line
  // follows it at once.
  EXPECT_NE(text.find("\n\r\n\rYou are not in the league's standings yet.\n\r"
                      "Kerblo League standings of"),
            std::string::npos);
  EXPECT_EQ(text.find("Your place"), std::string::npos);
}

TEST_F(LeagueRankingsViewTest, TheBoardsOwnListsStayAsTheyWereBesideALeague) {
  const LeagueView league = League();
  DoorRig plain_rig;
  // Without an offer L is no choice and is passed over, so L3 must send the same bytes as 3 alone.
  plain_rig.line.Type("L3");
  ASSERT_TRUE(ViewRankings(plain_rig.door, files, current).Ok());
  const std::string without_league = plain_rig.TakeSent();

  rig.line.Type("3");
  ASSERT_TRUE(ViewRankings(rig.door, files, current, nullptr, LeagueOffer{&league, kMade}).Ok());
  std::string with_league = rig.TakeSent();
  // Only the choice of the league differs.
  const std::string league_line = C(13) + "   L:League rankings (Kerblo League)\n\r";
  const std::size_t at = with_league.find(league_line);
  // Must stop the test here: erase at npos would throw.
  ASSERT_NE(at, std::string::npos);
  with_league.erase(at, league_line.size());
  EXPECT_EQ(with_league, without_league);
  EXPECT_EQ(WithoutSequences(without_league).find("League"), std::string::npos);
}

TEST_F(LeagueRankingsViewTest, LeavingAtTheLeaguesOrderShowsNoList) {
  const LeagueView league = League();
  rig.line.Type("L");
  // The carrier is gone before any order is given. That is no failure of the view: the outcome
  // stays Ok, and LeaveNow is what says that the caller has to go.
  rig.line.carrier = false;
  ASSERT_TRUE(ViewRankings(rig.door, files, current, nullptr, LeagueOffer{&league, kMade}).Ok());
  EXPECT_TRUE(rig.state.LeaveNow);
  EXPECT_EQ(WithoutSequences(rig.TakeSent()).find("User Name"), std::string::npos);
}

// Spaces around a name and its value, a CR, blank lines, # lines and other settings do no harm,
// but one line that is not a setting refuses the whole text, even after a good tag. A tag is
// refused when it is empty, has a space or, like ABCDEFGHI, runs to nine letters.
TEST(LeagueTagOfConfig, ReadsTheTagAmongTheSettings) {
  const struct {
    const char* text;
    std::optional<std::string> tag;
  } cases[] = {
      {"role = board\nleague = Kerblo League\ntag = KB1\nkey = 00ff\n", "KB1"},
      {"# a board\n\n  tag=Kb9   \r\nrole = board\r\n", "Kb9"},
      {"tag = KB1\ntag = KB2\n", "KB2"},  // the last one counts, as the server's settings
      {"role = hub\n", std::nullopt},
      {"tag = \n", std::nullopt},
      {"tag = KB 1\n", std::nullopt},
      {"tag = ABCDEFGHI\n", std::nullopt},
      {"tag = KB1\nthis is not a setting\n", std::nullopt},
      {"tag = KB1\n= value\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LeagueTagOfConfig(c.text), c.tag) << c.text;
  }
}

TEST(LoadLeagueView, OnlyBothFilesReadingGiveALeague) {
  // Must outlive the cases, which keep only a pointer into it.
  const std::string config = "role = board\ntag = KB1\n";
  // The struct has no name, so the first case is a variable of its own and decltype(good) gives
  // the array its type.
  const struct {
    const char* what;
    const char* config;            // null: no file
    const std::string* standings;  // null: no file
    bool shown;
  } good{"both", "role = board\ntag = KB1\n", &kStandings, true};
  // Drops the last line end and one letter of the signature, which leaves 63 of 64.
  const std::string broken = kStandings.substr(0, kStandings.size() - 2);
  const std::string header_only = "KERBLO-STANDINGS 1\n";
  const decltype(good) cases[] = {
      good,
      {"no settings", nullptr, &kStandings, false},
      {"settings without a tag", "role = board\n", &kStandings, false},
      {"no standings", config.c_str(), nullptr, false},
      {"standings cut short", config.c_str(), &broken, false},
      {"standings of one line", config.c_str(), &header_only, false},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    const LeagueFiles files = LeagueFilesIn(dir.Path().string());
    EXPECT_EQ(files.config_path, dir.Path().string() + "/kerblo-league.conf");
    EXPECT_EQ(files.standings_path, dir.Path().string() + "/league/standings.klt");
    ASSERT_EQ(mkdir((dir.Path().string() + "/league").c_str(), 0755), 0);
    if (c.config != nullptr) WriteBytes(files.config_path, c.config);
    if (c.standings != nullptr) WriteBytes(files.standings_path, *c.standings);
    ShareState share;
    const std::optional<LeagueView> view = LoadLeagueView(files, share);
    ASSERT_EQ(view.has_value(), c.shown) << c.what;
    if (view) {
      EXPECT_EQ(view->Tag, "KB1");
      EXPECT_EQ(view->Standings.Players.size(), 4u);
    }
  }
  // No directory means paths relative to the current one, without a slash in front, which would
  // point to the root.
  EXPECT_EQ(LeagueFilesIn("").standings_path, "league/standings.klt");
}

TEST(LoadLeagueView, AFifoOrADirectoryIsNeverOpened) {
  for (const bool fifo : {true, false}) {
    ScratchDir dir;
    const LeagueFiles files = LeagueFilesIn(dir.Path().string());
    ASSERT_EQ(mkdir((dir.Path().string() + "/league").c_str(), 0755), 0);
    // Good settings, so that the kind of the standings file alone decides.
    WriteBytes(files.config_path, "tag = KB1\n");
    if (fifo) {
      // Opening a FIFO for reading normally blocks until someone opens it for writing, and nobody
      // does here, so its kind must be known before any open.
      ASSERT_EQ(mkfifo(files.standings_path.c_str(), 0644), 0);
    } else {
      ASSERT_EQ(mkdir(files.standings_path.c_str(), 0755), 0);
    }
    ShareState share;
    EXPECT_FALSE(LoadLeagueView(files, share).has_value()) << fifo;  // and it did not hang
  }
}

}  // namespace
}  // namespace kerblo
