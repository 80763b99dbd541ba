// The league's rankings in the built kerblo on a pty: a game directory holding a
// league's settings and standings offers them, drawn with each player's board
// tag and the caller's place; one without them draws the view as ever.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "records/league_standings.h"
#include "support/door_texts.h"
#include "support/kerblo_run.h"
#include "support/pty_session.h"
#include "support/record_fixture.h"
#include "support/scratch_dir.h"

namespace kerblo::testing {
namespace {

// These settings and the text from Standings() describe the same league: the league name, address
// 1:1/101 and tag KB1 occur in both, so change them together. Tests store this as
// kerblo-league.conf and the standings as league/standings.klt before the door starts.
constexpr char kConfig[] =
    "# This board in the Kerblo League\n"
    "role = board\n"
    "league = Kerblo League\n"
    "address = 1:1/101\n"
    "hub = 1:1/100\n"
    "tag = KB1\n"
    "key = 000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f\n";

// Both boards' players, JOHN SMITH on this board; made the given seconds ago.
std::string Standings(std::int64_t age_seconds) {
  // The clock is read once, so the file's own stamp and both boards' stamps carry the same age.
  const std::int64_t made = static_cast<std::int64_t>(std::time(nullptr)) - age_seconds;
  // In a player line the first number is shown as Experience and the last four as Games, Wins,
  // Score and High. Two players are called Ann, so only the tag tells them apart.
  return "KERBLO-STANDINGS 1\n"
         "league: Kerblo League\n"
         "season: 1\n"
         "hubseq: 4\n"
         "to: 1:1/101\n"
         "made: " +
         FormatLeagueTime(made) +
         "\n"
         "board: 1:1/101 KB1 " +
         FormatLeagueTime(made) +
         " 1 Kerblo Board One\n"
         "board: 1:1/102 KB2 " +
         FormatLeagueTime(made) +
         " 1 Second Board\n"
         "player: KB1 120 0 0 0 0 0 0 0 0 0 0 0 0 3 2 240 100 JOHN SMITH\n"
         "player: KB2 300 0 0 0 0 0 0 0 0 0 0 0 0 5 4 500 150 Ann\n"
         "player: KB1 40 0 0 0 0 0 0 0 0 0 0 0 0 2 1 60 50 Ann\n"
         "sig: " +
         std::string(64, '0') + "\n";
}

// Runs one door session as JOHN SMITH and follows its output in order. The other methods use
// session_ without checking it, so a test must assert Started() first.
class Visit {
 public:
  explicit Visit(const ScratchDir& dir) {
    WriteRecordFile(dir.File("KERBLO.DAT"), {Player("JOHN SMITH", 120), Player("Eddie", 7)});
    PutLauncherDoorFile(dir, "JOHN SMITH", "GR");
    session_ = StartKerblo({"FIRESIDE.SYS", "1", "@Fireside"}, dir.Path());
  }
  ::testing::AssertionResult Await(const std::string& text) {
    // The search starts after the previous match, so text already waited for cannot satisfy a
    // later wait. Leave() relies on this: it needs the main menu prompt to be printed a second
    // time.
    auto found = session_->WaitForOutput(text, std::chrono::milliseconds(10000), from_);
    if (found) from_ = session_->Output().find(text, from_) + text.size();
    return found;
  }
  void Type(const std::string& keys) { session_->Type(keys); }
  PtySession& Session() { return *session_; }
  const VtermScreen& Screen() const { return session_->Screen(); }
  bool Started() const { return session_ != nullptr; }
  // Call this while the door waits at [Pause]: the space ends the pause, and q is typed only once
  // the main menu is back.
  void Leave() {
    Type(" ");
    ASSERT_TRUE(Await(kMainMenuPrompt));
    Type("q");
    EXPECT_EQ(session_->WaitForExit(), ExitedWith(0));
  }

 private:
  std::unique_ptr<PtySession> session_;
  std::size_t from_ = 0;
};

// Opens the league's list of key from the main menu; the list is on the screen
// when it returns true.
::testing::AssertionResult OpenLeagueList(Visit& visit, const std::string& key) {
  // Each failed wait is returned at once, so the caller's assertion reports the step that stalled.
  if (auto a = visit.Await(kMainMenuPrompt); !a) return a;
  visit.Type("v");
  if (auto a = visit.Await("   L:League rankings (Kerblo League)"); !a) return a;
  if (auto a = visit.Await("View wich rankings? "); !a) return a;
  visit.Type("l");
  if (auto a = visit.Await("View which league rankings (0-4)? "); !a) return a;
  visit.Type(key);
  return visit.Await("[Pause]");
}

TEST(ProgramLeague, TheCallerSeesBothBoardsPlayersWithTagsAndTheirOwnPlace) {
  ScratchDir dir;
  dir.Put("kerblo-league.conf", kConfig);
  std::filesystem::create_directory(dir.Path() / "league");
  dir.Put("league/standings.klt", Standings(3600));
  Visit visit(dir);
  ASSERT_TRUE(visit.Started());
  ASSERT_TRUE(OpenLeagueList(visit, "4"));
  const VtermScreen& screen = visit.Screen();
  const int bar = screen.FindRow("[League Rankings]");
  // Every row below is counted from this heading, so the test stops here if it is missing.
  ASSERT_GT(bar, 0) << screen.Text();
  EXPECT_EQ(screen.RowText(bar),
            "═════════════════════════════[League Rankings]═════════════════[   Novice   ]══");
  EXPECT_EQ(screen.RowText(bar + 2),
            "User Name           Experience     Games     Wins      Score     Average   High");
  // Rows run by falling experience: 300, 120, 40. The average is score over games, here 500 / 5 =
  // 100.
  EXPECT_EQ(screen.RowText(bar + 3),
            "Ann@KB2             300            5         4         500       100       150");
  EXPECT_EQ(screen.RowText(bar + 4),
            "JOHN SMITH@KB1      120            3         2         240       80        100");
  EXPECT_EQ(screen.RowText(bar + 5),
            "Ann@KB1             40             2         1         60        30        50");
  EXPECT_EQ(screen.RowText(bar + 6), "");
  EXPECT_EQ(screen.RowText(bar + 7), "Your place: 2 of 3");
  // 120 points rank second among the three league players. Eddie, who is only in this board's
  // KERBLO.DAT, is not counted.
  EXPECT_EQ(screen.RowText(bar + 8), screen.RowText(bar + 4));
  EXPECT_TRUE(screen.RowText(bar + 9).starts_with("Kerblo League standings of ")) << screen.Text();
  std::string rule;
  for (int i = 0; i < 79; ++i) rule += "═";
  // The rule directly under the date row shows that standings one hour old get no line about their
  // age.
  EXPECT_EQ(screen.RowText(bar + 10), rule);
  EXPECT_EQ(screen.CellAt(1, bar + 3).PcForeground(), 15);  // the name in white
  // Leave() waits for the door to exit, so the bulletin read next is the one the finished visit
  // left behind.
  visit.Leave();
  // The board's own bulletins are untouched by the league.
  EXPECT_EQ(dir.Get("KERBLO.BBS").find("@KB"), std::string::npos);
}

TEST(ProgramLeague, StandingsOlderThanThreeDaysSaySo) {
  ScratchDir dir;
  dir.Put("kerblo-league.conf", kConfig);
  std::filesystem::create_directory(dir.Path() / "league");
  // This is 346200 seconds, ten minutes past four full days, so a slow run still counts 4 whole
  // days.
  dir.Put("league/standings.klt", Standings(4 * 86400 + 600));
  Visit visit(dir);
  ASSERT_TRUE(visit.Started());
  ASSERT_TRUE(OpenLeagueList(visit, "0"));
  const VtermScreen& screen = visit.Screen();
  const int made = screen.FindRow("Kerblo League standings of ");
  ASSERT_GT(made, 0) << screen.Text();
  EXPECT_EQ(screen.RowText(made + 1), "These standings are 4 days old.");
  EXPECT_EQ(screen.CellAt(1, made + 1).PcForeground(), 12);
  visit.Leave();
}

// Without both league files reading, the view is the board's alone: no league
// choice, L does nothing, and the list is the board's own.
TEST(ProgramLeague, WithoutTheLeaguesFilesTheViewIsAsEver) {
  const struct {
    const char* what;
    bool config;
    const char* standings;  // null: none
  } cases[] = {
      {"no league files", false, nullptr},
      {"settings without standings", true, nullptr},
      {"standings that do not read", true, "KERBLO-STANDINGS 1\nleague: Kerblo League\n"},
  };
  // Each case gets its own directory and door, so no file from an earlier case can affect it.
  for (const auto& c : cases) {
    ScratchDir dir;
    if (c.config) dir.Put("kerblo-league.conf", kConfig);
    if (c.standings != nullptr) {
      std::filesystem::create_directory(dir.Path() / "league");
      dir.Put("league/standings.klt", c.standings);
    }
    Visit visit(dir);
    ASSERT_TRUE(visit.Started()) << c.what;
    ASSERT_TRUE(visit.Await(kMainMenuPrompt)) << c.what;
    visit.Type("v");
    ASSERT_TRUE(visit.Await("View wich rankings? ")) << c.what;
    // This refers to the session's live screen, so the later search for the list's heading uses
    // the same reference.
    const VtermScreen& screen = visit.Screen();
    const int top = screen.FindRow("View Rankings.");
    ASSERT_GT(top, 0) << screen.Text();
    const char* rows[] = {"[**] MAIN MENU: View Rankings.",
                          "",
                          "",
                          "   0:Experience",
                          "   1:Insane",
                          "   2:Championship",
                          "   3:Intermediate",
                          "   4:Novice",
                          "",
                          "View wich rankings?"};
    // Comparing adjacent rows also proves that no league line stands between the Novice choice and
    // the prompt.
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(screen.RowText(top + i), rows[i]) << c.what << " row " << i;
    }
    // Both keys go out together: L must be ignored for 0 to open the board's own Experience list.
    visit.Type("L0");
    ASSERT_TRUE(visit.Await("Your stats: ")) << c.what;
    ASSERT_TRUE(visit.Await("[Pause]")) << c.what;
    const int bar = screen.FindRow("[View Rankings]");
    ASSERT_GT(bar, 0) << screen.Text();
    // The name has no board tag, and the 120 comes from the record Visit wrote to KERBLO.DAT.
    EXPECT_EQ(screen.RowText(bar + 3), "JOHN SMITH          120            Advanced Kerbloist")
        << c.what;
    // The whole output is searched, not just the screen, so a league text since overwritten would
    // still be caught.
    EXPECT_FALSE(visit.Session().Output().find("League") != std::string::npos) << c.what;
    visit.Leave();
  }
}

}  // namespace
}  // namespace kerblo::testing
