// Two visits of the same caller to the built kerblo on a pty: the first creates
// the record and plays a game, the second finds the record and ranks that game.
#include <gtest/gtest.h>

#include <string>

#include "support/door_texts.h"
#include "support/kerblo_run.h"
#include "support/pty_session.h"
#include "support/record_fixture.h"
#include "support/scratch_dir.h"
#include "terminal/text_util.h"

namespace kerblo::testing {
namespace {

// Drives one visit: each step waits for text written after the previous step's
// keys, then types the next keys.
class Visit {
 public:
  explicit Visit(const ScratchDir& dir) {
    PutLauncherDoorFile(dir, "JOHN SMITH", "GR");
    session_ = StartKerblo({"FIRESIDE.SYS", "1", "@Fireside"}, dir.Path());
  }

  ::testing::AssertionResult Await(const std::string& text) {
    auto found = session_->WaitForOutput(text, std::chrono::milliseconds(10000), from_);
    if (found) from_ = session_->Output().find(text, from_) + text.size();
    return found;
  }
  void Type(const std::string& keys) { session_->Type(keys); }
  // The text after the last awaited text up to the end of its line.
  std::string RestOfLine() const {
    const std::string& out = session_->Output();
    return out.substr(from_, out.find('\n', from_) - from_);
  }
  PtySession& Session() { return *session_; }
  bool Started() const { return session_ != nullptr; }

 private:
  std::unique_ptr<PtySession> session_;
  std::size_t from_ = 0;
};

TEST(ProgramRecords, SecondVisitFindsTheRecordAndRanksTheFirstVisitsGame) {
  ScratchDir dir;
  std::string score;
  {
    Visit first(dir);
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(first.Await("Creating information for first time player!"));
    ASSERT_TRUE(first.Await(kMainMenuPrompt));
    first.Type("p");
    ASSERT_TRUE(first.Await("Your choice? "));
    first.Type("4");  // Novice: the computer players wait ten seconds before a move
    ASSERT_TRUE(first.Await("(Yes/No)"));
    first.Type("n");
    ASSERT_TRUE(first.Await("[Pause]"));
    first.Type(" ");
    ASSERT_TRUE(first.Await("What do you do? [?=Help] "));
    first.Type("q");
    ASSERT_TRUE(first.Await("(Yes/No)"));
    first.Type("y");
    ASSERT_TRUE(first.Await("Your score this game is "));
    score = first.RestOfLine();
    while (!score.empty() && (score.back() == '\r' || score.back() == ' ')) score.pop_back();
    ASSERT_TRUE(score.starts_with("-")) << score;
    ASSERT_TRUE(first.Await("[Pause]"));
    first.Type(" ");
    ASSERT_TRUE(first.Await(kMainMenuPrompt));
    first.Type("q");
    EXPECT_EQ(first.Session().WaitForExit(), ExitedWith(0));
  }
  const auto stored = ReadRecordFile(dir.File("KERBLO.DAT"));
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].Stats[4].Games, 1);
  EXPECT_EQ(NumberText(stored[0].Stats[4].Score), score);

  // The row of the caller at Novice: one game, no win, the score twice (its
  // average over one game), no high score.
  const auto pad = [](const std::string& text, std::size_t width) {
    return text + std::string(width - text.size(), ' ');
  };
  const std::string row = pad("JOHN SMITH", 20) + pad("0", 15) + pad("1", 10) + pad("0", 10) +
                          pad(score, 10) + pad(score, 10) + "0";
  EXPECT_NE(dir.Get("KERBLO.BBS").find(row), std::string::npos) << dir.Get("KERBLO.BBS");

  Visit second(dir);
  ASSERT_TRUE(second.Started());
  ASSERT_TRUE(second.Await("Loading information for "));
  ASSERT_TRUE(second.Await("Done!"));
  ASSERT_TRUE(second.Await(kMainMenuPrompt));
  second.Type("v");
  ASSERT_TRUE(second.Await("View wich rankings? "));
  second.Type("4");
  ASSERT_TRUE(second.Await("Your stats: "));
  ASSERT_TRUE(second.Await("[Pause]"));
  const VtermScreen& screen = second.Session().Screen();
  const int bar = screen.FindRow("[View Rankings]");
  ASSERT_GT(bar, 0) << screen.Text();
  EXPECT_EQ(screen.RowText(bar),
            "═══════════════════════════════[View Rankings]═════════════════[   Novice   ]══");
  EXPECT_EQ(screen.RowText(bar + 2),
            "User Name           Experience     Games     Wins      Score     Average   High");
  EXPECT_EQ(screen.RowText(bar + 3), row);
  const int stats = screen.FindRow("Your stats:");
  ASSERT_GT(stats, bar);
  EXPECT_EQ(screen.RowText(stats + 1), row);
  EXPECT_EQ(screen.CellAt(1, bar + 3).PcForeground(), 15);   // the name in white
  EXPECT_EQ(screen.CellAt(21, bar + 3).PcForeground(), 11);  // the experience in light cyan
  second.Type(" ");
  ASSERT_TRUE(second.Await(kMainMenuPrompt));
  second.Type("q");
  EXPECT_EQ(second.Session().WaitForExit(), ExitedWith(0));
  EXPECT_EQ(ReadRecordFile(dir.File("KERBLO.DAT")).size(), 1u);
}

}  // namespace
}  // namespace kerblo::testing
