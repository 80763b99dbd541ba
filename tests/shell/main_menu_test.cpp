// The main menu as the caller sees it on the line: its drawings, its choices and
// how it ends.
#include "shell/main_menu.h"

#include <gtest/gtest.h>

#include "support/door_rig.h"
#include "support/door_texts.h"
#include "terminal/cp437.h"

namespace kerblo {
namespace {

using testing::DoorRig;
using testing::kMainMenuChoices;
using testing::kMainMenuPrompt;
using testing::kQuitToBbs;
using testing::kQuitToDos;
using testing::Lines;

// Types the keys one at a time, each when the door waits with nothing typed, so
// that pauses (which throw type-ahead away) get their key too.
void TypeWhenAsked(DoorRig& rig, const std::string& keys) {
  rig.clock.on_wait = [&rig, keys, next = std::size_t{0}]() mutable {
    if (rig.line.typed.empty() && next < keys.size()) rig.line.Type(keys.substr(next++, 1));
  };
}

const std::string kClear = "\x1b[2J";

std::string Bars(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += Cp437FromUtf8("═");
  return s;
}

// The menu's lines and the time report, with the colour sequences the caller
// gets, as a freshly started visit of 0.5 seconds shows them.
std::string MenuText(const char* quit_line) {
  const std::string cyan = "\x1b[0;36m";
  const std::string light_cyan = "\x1b[1;36m";
  const std::string light_blue = "\x1b[1;34m";
  return cyan + Bars(9) + "[" + light_cyan + "Main Menu" + cyan + "]" + Bars(9) + "\n\r\n\r" +
         Lines(kMainMenuChoices, "\n\r") + quit_line + "\n\r\n\r" + Bars(29) + "\n\r" + light_cyan +
         "You have been on for " + light_blue + "0.0" + light_cyan + " minute(s) with " +
         light_blue + "60.0" + light_cyan + " remaining.\n\r" + "\x1b[1;37m" + kMainMenuPrompt +
         light_blue;
}

TEST(MainMenu, FirstDrawingFollowsTheIntroductionWithoutClearingOrStatusLine) {
  DoorRig rig;
  rig.line.Type("xQ");
  EXPECT_EQ(MainMenu(rig.door, {}).ExitCode, 0);
  EXPECT_EQ(rig.TakeSent(), MenuText(kQuitToBbs) + "Quit\n\r");
  EXPECT_TRUE(rig.state.MenuShown);
  EXPECT_FALSE(rig.state.LeaveNow);
  // No status line on the sysop's screen either.
  EXPECT_EQ(rig.screen.Model().RowText(24).find("JOHN SMITH"), std::string::npos);
}

TEST(MainMenu, LaterDrawingsClearTheScreenAndShowTheStatusLine) {
  DoorRig rig;
  int games = 0;
  MenuHooks hooks;
  hooks.play_game = [&] {
    ++games;
    rig.door.console.DoorWriteLn("a game");
  };
  TypeWhenAsked(rig, "p Q");  // P, a key for the pause after the game, then Q
  EXPECT_EQ(MainMenu(rig.door, hooks).ExitCode, 0);
  EXPECT_EQ(games, 1);
  const std::string sent = rig.TakeSent();
  const std::string first = MenuText(kQuitToBbs);
  ASSERT_EQ(sent.substr(0, first.size()), first);
  const std::string after_game = "Play\n\ra game\n\r\x1b[1;34m[Pause]";
  EXPECT_EQ(sent.substr(first.size(), after_game.size()), after_game);
  const std::string again = "\x1b[0;36m" + kClear + MenuText(kQuitToBbs).substr(7);
  EXPECT_NE(sent.find(again + "Quit\n\r"), std::string::npos);
  EXPECT_EQ(sent.find(kClear), sent.find(again) + 7);  // cleared once, on the redraw
  EXPECT_EQ(rig.screen.Model().RowText(24).substr(0, 10), "JOHN SMITH");
  EXPECT_NE(rig.screen.Model().RowText(24).find("LEVEL=[n/a]"), std::string::npos);
}

TEST(MainMenu, LauncherModeQuitsToDos) {
  DoorRig rig;
  rig.state.LauncherMode = true;
  rig.line.Type("q");
  EXPECT_EQ(MainMenu(rig.door, {}).ExitCode, 0);
  EXPECT_EQ(rig.TakeSent(), MenuText(kQuitToDos) + "Quit\n\r");
}

TEST(MainMenu, CarrierLostBeforeDrawingDrawsOnceWithoutTimeReportOrWait) {
  DoorRig rig;
  rig.line.carrier = false;
  EXPECT_EQ(MainMenu(rig.door, {}).ExitCode, 0);
  EXPECT_TRUE(rig.state.LeaveNow);
  EXPECT_EQ(rig.state.ExitReason, ExitReasonCode::kCarrier);
  EXPECT_EQ(rig.clock.waits, 0);
  const std::string sent = rig.TakeSent();
  EXPECT_NE(sent.find(Bars(29)), std::string::npos);
  EXPECT_EQ(sent.find("You have been on"), std::string::npos);
  EXPECT_EQ(sent.find("MAIN MENU:"), std::string::npos);
}

TEST(MainMenu, GameThatEndsTheVisitEndsTheMenuWithoutRedrawing) {
  DoorRig rig;
  MenuHooks hooks;
  hooks.play_game = [&] { rig.state.LeaveNow = true; };
  rig.line.Type("P");
  EXPECT_EQ(MainMenu(rig.door, hooks).ExitCode, 0);
  const std::string sent = rig.TakeSent();
  EXPECT_EQ(sent.substr(sent.size() - 6), "Play\n\r");  // no pause, no second menu
}

TEST(MenuChoice, HowToPlayShowsTheHelpFileWithPageLengthLessOne) {
  const struct {
    std::uint16_t page_length;
    int lines_per_page;
  } cases[] = {{24, 23}, {0, 255}, {1, 0}, {257, 0}};
  for (const auto& c : cases) {
    DoorRig rig;
    rig.info.PageLength = c.page_length;
    std::string shown;
    int lines = -1;
    MenuHooks hooks;
    hooks.view_text_file = [&](const std::string& name, std::uint8_t per_page) {
      shown = name;
      lines = per_page;
    };
    rig.line.Type("h");
    int error = -1;
    EXPECT_FALSE(MenuChoice(rig.door, hooks, error));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(shown, "how2play.doc");
    EXPECT_EQ(lines, c.lines_per_page) << c.page_length;
    // No pause follows the help: the viewer pauses itself.
    EXPECT_EQ(rig.TakeSent(),
              "\x1b[1;37m" + std::string(kMainMenuPrompt) + "\x1b[1;34mHow to Play\n\r\n\r");
  }
}

TEST(MenuChoice, RankingsAreShownWithoutEchoAndThenPause) {
  DoorRig rig;
  int views = 0;
  MenuHooks hooks;
  hooks.view_rankings = [&] {
    ++views;
    return Outcome{};
  };
  TypeWhenAsked(rig, "vz");
  int error = -1;
  EXPECT_FALSE(MenuChoice(rig.door, hooks, error));
  EXPECT_EQ(views, 1);
  EXPECT_EQ(rig.TakeSent(), "\x1b[1;37m" + std::string(kMainMenuPrompt) +
                                "\x1b[1;34m\x1b[1;34m[Pause]"
                                "\b \b\b \b\b \b\b \b\b \b\b \b\b \b");
}

TEST(MenuChoice, ChoiceWithoutItsHookIsIgnoredLikeAnyOtherKey) {
  DoorRig rig;
  rig.line.Type("VPHQ");
  int error = -1;
  EXPECT_TRUE(MenuChoice(rig.door, {}, error));
  EXPECT_EQ(rig.TakeSent(), "\x1b[1;37m" + std::string(kMainMenuPrompt) + "\x1b[1;34mQuit\n\r");
}

TEST(MenuChoice, FileFailureOfAChoiceEndsTheMenuWithItsError) {
  DoorRig rig;
  MenuHooks hooks;
  hooks.view_rankings = [] { return Outcome{101}; };
  rig.line.Type("V");
  int error = 0;
  EXPECT_TRUE(MenuChoice(rig.door, hooks, error));
  EXPECT_EQ(error, 101);
  EXPECT_EQ(rig.TakeSent().find("[Pause]"), std::string::npos);

  // The help viewer reports its own failures: after it the menu goes on.
  DoorRig rig2;
  int views = 0;
  hooks.view_text_file = [&views](const std::string&, std::uint8_t) { ++views; };
  rig2.line.Type("HQ");
  EXPECT_EQ(MainMenu(rig2.door, hooks).ExitCode, 0);
  EXPECT_EQ(views, 1);
}

TEST(MenuChoice, SilentCallerLeavesWithoutAChoice) {
  DoorRig rig;
  rig.clock.step_ms = 1000;
  int error = -1;
  EXPECT_TRUE(MenuChoice(rig.door, {}, error));
  EXPECT_EQ(error, 0);
  EXPECT_EQ(rig.state.ExitReason, ExitReasonCode::kInactivity);
  // Already leaving: returns at once, writing nothing.
  rig.TakeSent();
  EXPECT_TRUE(MenuChoice(rig.door, {}, error));
  EXPECT_EQ(rig.TakeSent(), "");
}

}  // namespace
}  // namespace kerblo
