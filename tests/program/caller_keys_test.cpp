// The keys of today's terminals from a caller on a telnet line and on a pty:
// Backspace (DEL) erases in a card field, and cursor and function keys do
// nothing at the table or in the field, where their letters would otherwise
// run commands or be typed.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "support/dialogue.h"
#include "support/door_texts.h"
#include "support/kerblo_run.h"
#include "support/pty_session.h"
#include "support/scratch_dir.h"
#include "support/scripted_player.h"
#include "support/socket_caller.h"
#include "terminal/ansi.h"

namespace kerblo::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Long enough for a key that got through to have been answered.
constexpr milliseconds kQuiet(700);

const std::string kUp = "\x1b[A", kLeft = "\x1b[D", kF1 = "\x1bOP", kF1Vt = "\x1b[11~";

// What would show that a sequence's bytes were read as keys at the table: A
// (Alter), D (Draw), P (Play) and the pause after a refused command.
::testing::AssertionResult NoCommandRan(const std::string& since) {
  for (const char* sign : {"Alter Card", "Which card", "[Pause]", "Draw"}) {
    if (since.find(sign) != std::string::npos) {
      return ::testing::AssertionFailure() << "a command ran (" << sign << "): [" << since << "]";
    }
  }
  return ::testing::AssertionSuccess();
}

// Plays up to the caller's first turn, tries the keys at the table and in the
// card field, and leaves. data: what the caller was sent, telnet taken out.
void TryTodaysKeys(PtyEndpoint& caller, const std::function<const std::string&()>& data) {
  Dialogue talk(caller);
  ASSERT_TRUE(talk.WaitFor(kMainMenuPrompt)) << caller.Screen().Text();
  ScriptedPlayer player(caller, {.level = '4', .graphic_hand = false, .stop_at_own_turn = 1});
  player.StartGame();
  ASSERT_TRUE(PlayUntilDone({&player}, seconds(20)));
  ASSERT_EQ(player.ProgressSoFar(), ScriptedPlayer::Progress::kStopped) << caller.Screen().Text();
  const std::size_t hand = player.LastTable().hand.size();

  // At the table: Up, Left, F1 in both spellings.
  std::size_t mark = data().size();
  caller.Type(kUp);
  caller.Type(kLeft + kF1);
  caller.Type(kF1Vt);
  caller.ReadFor(kQuiet);
  EXPECT_TRUE(NoCommandRan(data().substr(mark)));
  EXPECT_EQ(ReadTable(caller.Screen(), false).hand.size(), hand) << "a card was drawn";

  // In the card field: the sequences type nothing, DEL erases the Q.
  const std::size_t asked_at = data().size();
  caller.Type("P");
  // The field ends with backspaces to its start and the colour of its text.
  const std::string field_ready = "]\b\b\b";
  const std::string text_colour = ansi::Color(7);
  ASSERT_TRUE(caller.WaitUntil(
      [&] {
        const std::size_t at = data().find(field_ready, asked_at);
        return at != std::string::npos && data().find(text_colour, at) != std::string::npos;
      },
      seconds(10)));
  mark = data().size();
  caller.Type("Z" + kUp + kF1 + "Q");
  caller.Type("\x7f");
  // The echo is waited for whole (a busy machine may take its time), then a
  // while longer for anything that should not come.
  const std::string echo = "ZQ\b \b";
  caller.WaitUntil([&] { return data().size() >= mark + echo.size(); }, seconds(10));
  caller.ReadFor(kQuiet);
  EXPECT_EQ(data().substr(mark), echo);
  talk.Mark();
  caller.Type("Z\r");
  ASSERT_TRUE(talk.WaitFor("[Pause]"));
  EXPECT_TRUE(caller.Screen().Seen("Making up cards are we?"));
  // A lone ESC is still a key: it answers the pause.
  const std::size_t paused_at = data().size();
  caller.Type("\x1b");
  ASSERT_TRUE(caller.WaitUntil([&] { return data().size() > paused_at; }, seconds(5)));
}

TEST(ProgramCallerKeys, TodaysKeysOverTelnet) {
  ScratchDir dir;
  PutCallerDoorFile(dir, "Ada Lovelace", 1, 2400);
  SocketCaller caller({.telnet = true});
  auto door = StartKerblo({"DOOR.SYS", "1"}, dir.Path(), {caller.EnvFor(1)});
  caller.ReleaseDoorEnd();
  ASSERT_NE(door, nullptr);
  TryTodaysKeys(caller, [&caller]() -> const std::string& { return caller.Data(); });
  caller.HangUp();
  EXPECT_EQ(door->WaitForExit(), ExitedWith(0));
}

TEST(ProgramCallerKeys, TodaysKeysOverAPty) {
  ScratchDir dir;
  PutCallerDoorFile(dir, "Ada Lovelace", 1, 2400);
  CallerLine caller;
  ASSERT_TRUE(caller.Ok());
  auto door = StartKerblo({"DOOR.SYS", "1"}, dir.Path(), {caller.EnvFor(1)});
  ASSERT_NE(door, nullptr);
  TryTodaysKeys(caller, [&caller]() -> const std::string& { return caller.Output(); });
  caller.HangUp();
  EXPECT_EQ(door->WaitForExit(), ExitedWith(0));
}

}  // namespace
}  // namespace kerblo::testing
