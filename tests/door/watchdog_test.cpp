// The watchdog's rules on a fake clock: time on and left, inactivity, two minutes
// left, the door's own limit, launcher mode, carrier and the sysop's F8.
#include "door/watchdog.h"

#include <gtest/gtest.h>

#include "support/door_rig.h"

namespace kerblo {
namespace {

using testing::DoorRig;

constexpr std::int32_t kTen = 10 * 3600;  // 10:00:00, when the door file was written

TEST(CheckTime, CountsAcrossMidnight) {
  DoorRig rig;
  rig.info.DoorFileWritten = 23 * 3600 + 59 * 60;
  rig.info.SecondsLeft = 600;
  rig.clock.Set(4 * 60 + 0.5);
  std::int32_t on = 0, left = 0;
  CheckTime(rig.door, on, left);
  EXPECT_EQ(on, 300);
  EXPECT_EQ(left, 300);
  EXPECT_FALSE(rig.state.LeaveNow);
}

TEST(CheckTime, ClockATickBehindTheDoorFilesSecondIsNoMidnight) {
  DoorRig rig;
  rig.info.DoorFileWritten = kTen;
  rig.info.SecondsLeft = 600;
  // 10:00:00.02 reads as 09:59:59 on the PC clock: the visit has only begun.
  rig.clock.Set(kTen + 0.02);
  std::int32_t on = 0, left = 0;
  CheckTime(rig.door, on, left);
  EXPECT_EQ(on, 0);
  EXPECT_EQ(left, 600);
  // Midnight really passed: a door file written at 23:59:59, a clock at 00:00:00.
  rig.info.DoorFileWritten = 86399;
  rig.clock.Set(0.5);
  CheckTime(rig.door, on, left);
  EXPECT_EQ(on, 1);
  EXPECT_EQ(left, 599);
}

TEST(CheckTime, CommandLineLimitReplacesBbsTime) {
  DoorRig rig;
  rig.info.DoorFileWritten = kTen;
  rig.info.SecondsLeft = 600;
  rig.state.MinutesLimit = 30;
  rig.clock.Set(kTen + 60.5);
  std::int32_t on = 0, left = 0;
  CheckTime(rig.door, on, left);
  EXPECT_EQ(left, 30 * 60 - 60);
  rig.state.MinutesLimit = -2147483647 - 1;  // absurd limits must not overflow
  CheckTime(rig.door, on, left);
  EXPECT_LT(left, 0);
}

struct PollCase {
  const char* name;
  std::int32_t seconds_left;   // door file line 18
  std::uint16_t minutes_left;  // door file line 19
  std::int32_t limit;          // minutes from the command line
  bool launcher;
  std::int32_t now;         // seconds after the door file was written
  std::int32_t wait_began;  // seconds after the door file was written
  bool leave;
  std::uint8_t reason;
};

class WatchdogPollTest : public ::testing::TestWithParam<PollCase> {};

TEST_P(WatchdogPollTest, AppliesTheRules) {
  const PollCase& c = GetParam();
  DoorRig rig;
  rig.info.DoorFileWritten = kTen;
  rig.info.SecondsLeft = c.seconds_left;
  rig.info.MinutesLeft = c.minutes_left;
  rig.state.MinutesLimit = c.limit;
  rig.state.LauncherMode = c.launcher;
  rig.clock.Set(kTen + c.now + 0.5);
  std::int32_t on = 0, left = 0;
  WatchdogPoll(rig.door, c.wait_began, on, left);
  EXPECT_EQ(on, c.now);
  EXPECT_EQ(rig.state.LeaveNow, c.leave);
  EXPECT_EQ(static_cast<std::uint8_t>(rig.state.ExitReason), c.reason);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, WatchdogPollTest,
    ::testing::Values(
        PollCase{"silent120", 6000, 100, NoLimit, false, 1000, 880, false, 0},
        PollCase{"silent121", 6000, 100, NoLimit, false, 1001, 880, true, 3},
        PollCase{"leftJustOverTwoMinutes", 6000, 100, NoLimit, false, 5879, 5870, false, 0},
        PollCase{"twoMinutesLeft", 6000, 100, NoLimit, false, 5880, 5870, true, 2},
        // A door limit tighter than the BBS's governs from the first poll ...
        PollCase{"doorLimitFirstPoll", 6000, 60, 10, false, 5, 0, false, 4},
        // ... the caller is not sent back at two minutes left ...
        PollCase{"doorLimitLastMinutes", 6000, 60, 10, false, 550, 545, false, 4},
        // ... but when the time is gone; silence under it is reported as reason 4.
        PollCase{"doorLimitExpired", 6000, 60, 10, false, 600, 595, true, 4},
        PollCase{"doorLimitSilent", 6000, 60, 10, false, 300, 170, true, 4},
        // A door limit looser than the BBS minutes: the caller gets it all.
        PollCase{"looserLimit", 600, 10, 60, false, 1200, 1190, false, 0},
        PollCase{"looserLimitTwoMinutes", 600, 10, 60, false, 3480, 3470, true, 2},
        PollCase{"negativeLimit", 6000, 100, -5, false, 1, 0, true, 4},
        PollCase{"launcherSilent", 6000, 100, NoLimit, true, 5000, 100, false, 0},
        PollCase{"launcherTwoMinutes", 6000, 100, NoLimit, true, 5950, 5940, false, 0},
        PollCase{"launcherTimeUp", 6000, 100, NoLimit, true, 6000, 5990, true, 0}),
    [](const ::testing::TestParamInfo<PollCase>& param_info) { return param_info.param.name; });

TEST(WatchdogCarrier, LostCarrierSendsTheCallerBack) {
  DoorRig rig;
  rig.line.carrier = false;
  std::int32_t on = 0, left = 0;
  WatchdogPoll(rig.door, 0, on, left);
  EXPECT_TRUE(rig.state.LeaveNow);
  EXPECT_TRUE(rig.state.CarrierLost);
  EXPECT_NE(rig.screen.Model().RowText(1).find("KERBLO: Loss of carrier."), std::string::npos);
  // The reason is restated as 1 by the last check at leaving.
  CheckTime(rig.door, on, left);
  EXPECT_EQ(rig.state.ExitReason, ExitReasonCode::kCarrier);
}

TEST(WatchdogCarrier, IgnoredInLocalMode) {
  DoorRig rig;
  rig.console.SetLocalMode(true);
  rig.line.carrier = false;
  std::int32_t on = 0, left = 0;
  WatchdogPoll(rig.door, 0, on, left);
  EXPECT_FALSE(rig.state.LeaveNow);
  EXPECT_EQ(rig.line.sent, "");
}

TEST(WatchdogCarrier, ThePlayersTerminalHangingUpInLauncherModeIsTheCarrierLost) {
  struct Case {
    const char* what;
    bool launcher_mode;
    bool leaves;
  } cases[] = {
      {"launcher mode: the player's terminal is the line", true, true},
      {"at a board: only the sysop's screen is gone", false, false},
  };
  for (const Case& c : cases) {
    DoorRig rig;
    rig.console.SetLocalMode(c.launcher_mode);
    rig.state.LauncherMode = c.launcher_mode;
    rig.keyboard.gone = true;
    std::int32_t on = 0, left = 0;
    WatchdogPoll(rig.door, 0, on, left);
    EXPECT_EQ(rig.state.LeaveNow, c.leaves) << c.what;
    EXPECT_EQ(rig.state.CarrierLost, c.leaves) << c.what;
    if (c.leaves) {
      CheckTime(rig.door, on, left);
      EXPECT_EQ(rig.state.ExitReason, ExitReasonCode::kCarrier) << c.what;
    }
  }
}

TEST(WatchdogCarrier, NotHeldUnderTheDoorLimitsLastMinutes) {
  DoorRig rig;
  rig.info.DoorFileWritten = kTen;
  rig.info.MinutesLeft = 60;
  rig.state.MinutesLimit = 10;
  rig.clock.Set(kTen + 550.5);
  rig.line.carrier = false;
  std::int32_t on = 0, left = 0;
  WatchdogPoll(rig.door, 545, on, left);
  EXPECT_TRUE(rig.state.LeaveNow);
}

TEST(WatchdogSignal, AnEndRequestIsNotHeldUnderTheDoorLimitsLastMinutes) {
  DoorRig rig;
  rig.info.DoorFileWritten = kTen;
  rig.info.MinutesLeft = 60;
  rig.state.MinutesLimit = 10;
  rig.clock.Set(kTen + 550.5);
  rig.state.EndRequested = true;
  std::int32_t on = 0, left = 0;
  WatchdogPoll(rig.door, 545, on, left);
  EXPECT_TRUE(rig.state.LeaveNow);
}

TEST(WaitForKey, ReturnsKeysUpperCasedLocalFirst) {
  DoorRig rig;
  rig.line.Type("y");
  rig.keyboard.Press("x");
  EXPECT_EQ(WaitForKey(rig.door), 'X');
  EXPECT_EQ(WaitForKey(rig.door), 'Y');
  rig.line.Type("{");
  EXPECT_EQ(WaitForKey(rig.door), '{');
  EXPECT_FALSE(rig.state.LeaveNow);
}

TEST(WaitForKey, SleepsBetweenPollsAndWaitsForALateKey) {
  DoorRig rig;
  rig.clock.on_wait = [&] {
    if (rig.clock.waits == 50) rig.line.Type("p");
  };
  EXPECT_EQ(WaitForKey(rig.door), 'P');
  EXPECT_EQ(rig.clock.waits, 50);
}

TEST(WaitForKey, LeavesTheLastPollsReadingsForTheStatusLine) {
  DoorRig rig;
  rig.clock.step_ms = 1000;
  rig.clock.on_wait = [&] {
    if (rig.clock.waits == 30) rig.line.Type("0");
  };
  EXPECT_EQ(WaitForKey(rig.door), '0');
  EXPECT_EQ(rig.state.TimeOn, 30);
  EXPECT_EQ(rig.state.TimeLeft, 3600 - 30);
}

TEST(WaitForKey, InactivityEndsTheWait) {
  DoorRig rig;
  rig.info.SecondsLeft = 6000;
  rig.clock.step_ms = 1000;
  EXPECT_EQ(WaitForKey(rig.door), 0);
  EXPECT_TRUE(rig.state.LeaveNow);
  EXPECT_EQ(rig.state.ExitReason, ExitReasonCode::kInactivity);
  EXPECT_EQ(rig.clock.waits, 121);
}

TEST(SysopKey, F8ThrowsTheCallerOutAndSurvivesCarrierLoss) {
  DoorRig rig;
  rig.keyboard.PressF8();
  EXPECT_EQ(WaitForKey(rig.door), 0);
  EXPECT_TRUE(rig.state.LeaveNow);
  EXPECT_EQ(rig.state.ExitReason, ExitReasonCode::kSysop);
  EXPECT_TRUE(rig.state.SysopAbort);
  rig.line.carrier = false;
  std::int32_t on = 0, left = 0;
  CheckTime(rig.door, on, left);
  EXPECT_EQ(rig.state.ExitReason, ExitReasonCode::kCarrier);
  EXPECT_TRUE(rig.state.SysopAbort);
}

TEST(SysopKey, OtherExtendedKeysAndRemoteNulsAreIgnored) {
  DoorRig rig;
  rig.keyboard.Press(std::string("\0\x3b", 2));  // F1
  EXPECT_EQ(WaitForKey(rig.door), 0);
  EXPECT_FALSE(rig.state.LeaveNow);
  // A NUL from the caller is no extended key, whatever waits on the keyboard.
  rig.line.Type(std::string(1, '\0'));
  EXPECT_EQ(WaitForKey(rig.door), 0);
  rig.keyboard.Press("B");
  EXPECT_EQ(WaitForKey(rig.door), 'B');
  EXPECT_FALSE(rig.state.SysopAbort);
}

}  // namespace
}  // namespace kerblo
