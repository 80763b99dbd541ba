// Gathered output and the one wait: whatever the door wrote is on the line
// before it looks for a key or sleeps, so prompts, echoes and the computer
// seats' moves reach the caller at once, a screen in one write.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/prompts.h"
#include "door/watchdog.h"
#include "support/door_rig.h"

namespace kerblo {
namespace {

// Notes what the caller had been sent each time the door went to sleep, then
// has the caller type the next key of its script.
class NotingWaiter : public Waiter {
 public:
  NotingWaiter(testing::FakeClock& clock, testing::FakeLine& line) : clock_(clock), line_(line) {}
  void WaitForInput(std::optional<ClockTime> deadline) override {
    sent_at_sleep.push_back(line_.sent);
    sends_at_sleep.push_back(line_.sends);
    clock_.WaitForInput(deadline);
    if (!script.empty()) {
      line_.Type(script.substr(0, 1));
      script.erase(0, 1);
    }
  }
  std::string script;
  std::vector<std::string> sent_at_sleep;
  std::vector<int> sends_at_sleep;

 private:
  testing::FakeClock& clock_;
  testing::FakeLine& line_;
};

using NotingRig = testing::BasicDoorRig<testing::FakeLine, testing::FakeKeyboard, NotingWaiter>;

NotingRig& Gathering(NotingRig& rig) {
  rig.console.SetGathering(true);
  return rig;
}

TEST(GatheredWait, TheScreenIsOnTheLineInOneWriteBeforeTheDoorSleeps) {
  NotingRig rig(testing::DoorRigOptions{.own_waiter = true});
  Gathering(rig);
  rig.waiter.script = "Q";
  rig.console.DoorColor(PcColor::kLightCyan);
  rig.console.DoorWrite("[**] MAIN MENU: ");
  rig.console.DoorColor(PcColor::kLightBlue);
  EXPECT_EQ(rig.line.sends, 0);
  EXPECT_EQ(WaitForKey(rig.door), 'Q');
  ASSERT_FALSE(rig.waiter.sent_at_sleep.empty());
  EXPECT_EQ(rig.waiter.sent_at_sleep[0], "\x1b[1;36m[**] MAIN MENU: \x1b[1;34m");
  EXPECT_EQ(rig.waiter.sends_at_sleep[0], 1);
}

TEST(GatheredWait, EveryEchoGoesOutBeforeTheNextKeyIsWaitedFor) {
  NotingRig rig(testing::DoorRigOptions{.own_waiter = true});
  Gathering(rig);
  rig.waiter.script = "ab\r";
  EXPECT_EQ(ReadLine(rig.door, 3, false), "AB");
  // One sleep for each key: before the first the field, then each echo.
  ASSERT_EQ(rig.waiter.sent_at_sleep.size(), 3u);
  const std::string field = "\x1b[1;37m[   ]\b\b\b\b\x1b[0;37m";
  EXPECT_EQ(rig.waiter.sent_at_sleep[0], field);
  EXPECT_EQ(rig.waiter.sent_at_sleep[1], field + "A");
  EXPECT_EQ(rig.waiter.sent_at_sleep[2], field + "AB");
  rig.console.DoorFlush();
  EXPECT_EQ(rig.TakeSent(), field + "AB\n\r");
}

TEST(GatheredWait, KeysTypedAheadAreEchoedOneByOneAsTheyAreTaken) {
  NotingRig rig(testing::DoorRigOptions{.own_waiter = true});
  Gathering(rig);
  rig.line.Type("xy\r");  // all there before the first look: no sleep at all
  EXPECT_EQ(ReadLine(rig.door, 3, false), "XY");
  EXPECT_TRUE(rig.waiter.sent_at_sleep.empty());
  // Each look for a key hands on what came before it: the field, then each echo.
  EXPECT_EQ(rig.line.sends, 3);
  rig.console.DoorFlush();
  EXPECT_EQ(rig.line.sends, 4);
}

// A computer seat's turn that comes due after one second; it answers only.
class TurnAfterASecond : public WaitRule {
 public:
  bool Due(std::int32_t elapsed_seconds) override { return !played && elapsed_seconds > 1; }
  WaitMoment NextMoment(std::int32_t) const override {
    return played ? WaitMoment::Never() : WaitMoment::AtElapsed(2);
  }
  bool played = false;
};

TEST(GatheredWait, WhatATurnWritesIsSentBeforeTheNextSleep) {
  NotingRig rig(testing::DoorRigOptions{.own_waiter = true});
  Gathering(rig);
  TurnAfterASecond turn;
  WaitForEvent(rig.door, &turn);
  // The table carries out the turn that came due, then waits again.
  rig.console.DoorWriteLn("Fast Eddie plays R5");
  turn.played = true;
  rig.waiter.script = " ";
  const std::size_t sleeps_before = rig.waiter.sent_at_sleep.size();
  WaitForEvent(rig.door, &turn);
  ASSERT_GT(rig.waiter.sent_at_sleep.size(), sleeps_before) << "the second wait never slept";
  EXPECT_NE(rig.waiter.sent_at_sleep[sleeps_before].find("Fast Eddie plays R5"), std::string::npos)
      << "the move reached the caller before the table slept again";
  EXPECT_EQ(rig.line.sent.find("Fast Eddie plays R5"), 0u);
}

TEST(GatheredWait, ThePauseIsShownBeforeItWaitsAndErasedAfter) {
  NotingRig rig(testing::DoorRigOptions{.own_waiter = true});
  Gathering(rig);
  rig.waiter.script = " ";
  PauseForKey(rig.door);
  ASSERT_FALSE(rig.waiter.sent_at_sleep.empty());
  EXPECT_EQ(rig.waiter.sent_at_sleep[0], "\x1b[1;34m[Pause]");
  rig.console.DoorFlush();
  EXPECT_EQ(rig.TakeSent(), "\x1b[1;34m[Pause]\b \b\b \b\b \b\b \b\b \b\b \b\b \b");
}

}  // namespace
}  // namespace kerblo
