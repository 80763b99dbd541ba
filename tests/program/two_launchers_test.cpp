// Two fireside launchers in one directory, their players answering the last
// question at the same moment: each game greets its own player and both
// players' records are kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "records/player_record.h"
#include "support/dialogue.h"
#include "support/door_texts.h"
#include "support/game_directory.h"
#include "support/pty_session.h"
#include "support/record_fixture.h"

namespace kerblo::testing {
namespace {

// A failed start is recorded as a non-fatal failure and still returns null, because gtest's ASSERT
// macros cannot be used in a function that returns a value. Callers must check the pointer before
// using it.
std::unique_ptr<PtySession> StartFireside(const GameDirectory& dir) {
  PtySession::Options options;
  options.program = dir.Fireside();
  options.working_directory = dir.Path().string();
  std::string error;
  auto session = PtySession::Start(options, &error);
  EXPECT_NE(session, nullptr) << error;
  return session;
}

TEST(ProgramTwoLaunchers, StartedTogetherEachGameGreetsItsOwnPlayerAndBothRecordsAreKept) {
  // Whether the two starts collide depends on timing, so one passing round proves little.
  constexpr int kRounds = 20;
  const std::string names[2] = {"Ann Able", "Bob Baker"};
  for (int round = 0; round < kRounds; ++round) {
    GameDirectory dir;
    // Destruction runs in reverse: the dialogues go before the sessions they were built on, and
    // the sessions before their directory.
    std::unique_ptr<PtySession> launchers[2];
    std::unique_ptr<Dialogue> talks[2];
    for (int i = 0; i < 2; ++i) {
      launchers[i] = StartFireside(dir);
      ASSERT_NE(launchers[i], nullptr);
      talks[i] = std::make_unique<Dialogue>(*launchers[i]);
    }
    // Both players are brought to the last question before either answers it, so the slow part of
    // the dialogue cannot spread the two starts apart.
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(talks[i]->Answer("Enter your name: ", names[i] + "\r"));
      ASSERT_TRUE(talks[i]->Answer(names[i] + ", is that correct? (Yes/No)", "y"));
      ASSERT_TRUE(
          talks[i]->WaitFor("Was the above line in multiple colors and blinking? (Yes/No)"));
      talks[i]->Mark();
    }
    // The last answers, together: both launchers write their door files and
    // start their games within moments of each other.
    ASSERT_TRUE(launchers[0]->Type("y"));
    ASSERT_TRUE(launchers[1]->Type("y"));
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(talks[i]->WaitFor(kMainMenuPrompt)) << "round " << round;
      const std::string greeting = "Welcome " + names[i] + " to Championship KERBLO!";
      EXPECT_TRUE(launchers[i]->Screen().Seen(greeting))
          << "round " << round << ": " << launchers[i]->Screen().Text();
    }
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(talks[i]->Answer(kMainMenuPrompt, "q"));
    // Both launchers must have exited before the record file is read, or a record might still be
    // unwritten.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(launchers[i]->WaitForExit(), ExitedWith(0));

    std::vector<std::string> kept;
    for (const PlayerRecord& record : ReadRecordFile(dir.File("KERBLO.DAT"))) {
      kept.push_back(record.UserName);
    }
    // Record order may depend on which game saved first; sorted, it matches names, where "Ann
    // Able" already precedes "Bob Baker".
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{names[0], names[1]})) << "round " << round;
    EXPECT_TRUE(FileExists(dir.File("FIRESIDE.SYS"))) << "where a sysop looks for it";
    // EXPECT failures do not leave the loop, so this stops at the first bad round.
    if (::testing::Test::HasFailure()) break;
  }
}

}  // namespace
}  // namespace kerblo::testing
