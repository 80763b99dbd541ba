// The one wait sleeps from deadline to deadline: every rule ends it at the
// very clock reading at which a 10 ms poll would have ended it, and it wakes
// only a few times on the way. Each case runs twice on the fake clock, once
// woken every 10 ms and once sleeping right up to each deadline.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/watchdog.h"
#include "support/door_rig.h"
#include "support/game_rig.h"
#include "table/game_loop.h"
#include "terminal/clock.h"

namespace kerblo {
namespace {

using testing::DoorRig;
using testing::GameRig;

constexpr int kPolled = 10;   // woken every 10 ms
constexpr int kSleeping = 0;  // sleeps to each deadline

struct WaitEnd {
  ClockTime reading;
  bool leave = false;
  ExitReasonCode reason = ExitReasonCode::kNone;
  std::int32_t time_on = 0;
  std::int32_t time_left = 0;
  long waits = 0;
};

struct RuleCase {
  const char* name;
  double door_file_time;  // seconds of day the door file was written
  double now;             // seconds of day when the wait begins
  std::int32_t seconds_left;
  std::uint16_t minutes_left;
  std::int32_t limit;
  bool launcher;
};

WaitEnd RunKeyWait(const RuleCase& c, int step_ms) {
  DoorRig rig;
  rig.info.DoorFileWritten = static_cast<std::int32_t>(c.door_file_time);
  rig.info.SecondsLeft = c.seconds_left;
  rig.info.MinutesLeft = c.minutes_left;
  rig.state.MinutesLimit = c.limit;
  rig.state.LauncherMode = c.launcher;
  rig.clock.Set(c.now);
  rig.clock.step_ms = step_ms;
  EXPECT_EQ(WaitForKey(rig.door), 0);
  return {rig.clock.Now(),  rig.state.LeaveNow, rig.state.ExitReason,
          rig.state.TimeOn, rig.state.TimeLeft, rig.clock.waits};
}

class DeadlineRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(DeadlineRules, EndTheWaitAtTheReadingA10MsPollEndsItAt) {
  const RuleCase& c = GetParam();
  const WaitEnd polled = RunKeyWait(c, kPolled);
  const WaitEnd slept = RunKeyWait(c, kSleeping);
  EXPECT_TRUE(polled.leave);
  EXPECT_EQ(slept.reading, polled.reading);
  EXPECT_EQ(slept.leave, polled.leave);
  EXPECT_EQ(slept.reason, polled.reason);
  EXPECT_EQ(slept.time_on, polled.time_on);
  EXPECT_EQ(slept.time_left, polled.time_left);
  // A pass at most once a minute plus the one at the rule's second.
  EXPECT_LE(slept.waits, polled.waits / 6000 + 3) << polled.waits << " polls";
}

constexpr double kNoon = 12 * 3600;

INSTANTIATE_TEST_SUITE_P(
    Rules, DeadlineRules,
    ::testing::Values(
        RuleCase{"inactivity", kNoon, kNoon + 0.5, 6000, 100, NoLimit, false},
        RuleCase{"inactivityLateInASecond", kNoon, kNoon + 7.97, 6000, 100, NoLimit, false},
        RuleCase{"twoMinutesLeft", kNoon, kNoon + 0.5, 200, 100, NoLimit, false},
        // Under the door's tighter limit the last minutes hold the caller; only
        // the time's end sends them back.
        RuleCase{"doorLimitToItsEnd", kNoon, kNoon + 0.5, 6000, 60, 3, false},
        // Before those last minutes a silent caller is sent back as ever.
        RuleCase{"inactivityUnderTheDoorLimit", kNoon, kNoon + 0.5, 6000, 60, 10, false},
        RuleCase{"launcherTimeUp", kNoon, kNoon + 0.5, 400, 100, NoLimit, true},
        RuleCase{"alreadyOver", kNoon, kNoon + 0.5, 6000, 100, -5, false},
        // The time of day wraps at midnight in the middle of the wait.
        RuleCase{"inactivityAcrossMidnight", 86340, 86399.5, 6000, 100, NoLimit, false},
        // The clock a tick behind the second the door file was written.
        RuleCase{"inactivityInTheClocksLag", kNoon, kNoon - 0.03, 6000, 100, NoLimit, false},
        RuleCase{"launcherAcrossMidnight", 86000, 86390.2, 500, 100, NoLimit, true}),
    [](const ::testing::TestParamInfo<RuleCase>& param_info) { return param_info.param.name; });

TEST(DeadlineRules, NoRuleDueSleepsAMinuteAtMost) {
  DoorRig rig;
  rig.state.LauncherMode = true;
  rig.info.SecondsLeft = 20000;
  rig.clock.step_ms = kSleeping;
  rig.clock.on_wait = [&] {
    if (rig.clock.waits == 3) rig.line.Type("k");
  };
  const double start = rig.clock.Seconds();
  EXPECT_EQ(WaitForKey(rig.door), 'K');
  EXPECT_EQ(rig.clock.waits, 3);
  EXPECT_GT(rig.clock.Seconds() - start, 3 * (kLongestSleepSeconds - 1));
  EXPECT_LT(rig.clock.Seconds() - start, 3 * (kLongestSleepSeconds + 1));
}

// --- A rule of the wait's own -----------------------------------------------

// Due once the elapsed seconds reach due_at, and says so as its moment, or asks
// to be woken at every reading; it counts the passes it was asked at.
class DueAtRule : public WaitRule {
 public:
  DueAtRule(std::int32_t due_at, bool every_reading) : due_at_(due_at), every_(every_reading) {}
  bool Due(std::int32_t elapsed_seconds) override {
    ++passes;
    return elapsed_seconds >= due_at_;
  }
  WaitMoment NextMoment(std::int32_t) const override {
    return every_ ? WaitMoment::NextReading() : WaitMoment::AtElapsed(due_at_);
  }
  long passes = 0;

 private:
  std::int32_t due_at_;
  bool every_;
};

struct RuleEnd {
  ClockTime reading;
  bool leave = false;
  long waits = 0;
  long passes = 0;
};

RuleEnd RunRuleWait(std::int32_t due_at, bool launcher, int step_ms) {
  DoorRig rig;
  rig.state.LauncherMode = launcher;
  rig.info.SecondsLeft = 20000;
  rig.clock.step_ms = step_ms;
  DueAtRule rule(due_at, false);
  WaitForEvent(rig.door, &rule);
  return {rig.clock.Now(), rig.state.LeaveNow, rig.clock.waits, rule.passes};
}

TEST(DeadlineRule, ARulesOwnMomentEndsTheWaitAtTheReadingA10MsPollEndsItAt) {
  // Due at once, within the first minute, past it, and after inactivity (which
  // then ends the wait first unless in launcher mode).
  for (const std::int32_t due_at : {0, 1, 7, 59, 61, 150}) {
    for (const bool launcher : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "due at " << due_at << " launcher " << launcher);
      const RuleEnd polled = RunRuleWait(due_at, launcher, kPolled);
      const RuleEnd slept = RunRuleWait(due_at, launcher, kSleeping);
      EXPECT_EQ(slept.reading, polled.reading);
      EXPECT_EQ(slept.leave, polled.leave);
      EXPECT_EQ(polled.leave, !launcher && due_at > 120);
      EXPECT_LE(slept.waits, due_at / kLongestSleepSeconds + 3);
      EXPECT_EQ(slept.passes, slept.waits + 1);  // asked once a pass, never between
    }
  }
}

TEST(DeadlineRule, ARuleAskingEveryReadingIsAskedAtEachTickOfTheClock) {
  DoorRig rig;
  rig.state.LauncherMode = true;
  rig.clock.step_ms = kSleeping;
  DueAtRule rule(3, true);
  std::vector<ClockTime> readings{rig.clock.Now()};
  rig.clock.on_wait = [&] { readings.push_back(rig.clock.Now()); };
  WaitForEvent(rig.door, &rule);
  // From half a second on to the third second: 2.5 seconds of PC-clock ticks,
  // 18.2 a second, each a pass of its own.
  EXPECT_NEAR(static_cast<double>(rig.clock.waits), 2.5 * 18.2, 2);
  EXPECT_EQ(SecondsOfDay(rig.clock.Now()), 12 * 3600 + 3);
  for (std::size_t i = 1; i < readings.size(); ++i) {
    EXPECT_NE(readings[i], readings[i - 1]);
    EXPECT_LT(HundredthsOfDay(readings[i]) - HundredthsOfDay(readings[i - 1]), 7) << i;
  }
  EXPECT_EQ(rule.passes, rig.clock.waits + 1);
}

// --- The card table ---------------------------------------------------------

struct TableEnd {
  std::string sent;
  ClockTime reading;
  std::string hands;
  long waits = 0;
};

// A dealt table at a level, with the caller silent: pauses are answered 10 ms
// into their wait, nothing else is typed, so the game runs through computer
// turns and pounces until the caller's silence ends the visit.
TableEnd RunTable(int level, int current, const char* top, std::vector<const char*> hands,
                  int step_ms) {
  GameRig rig;
  testing::Deal(rig, level, current, top, std::move(hands));
  rig.waiter.answer = false;
  rig.clock.step_ms = step_ms;
  const auto pause_shown = [&rig] {
    return rig.line.typed.empty() && rig.line.sent.ends_with("[Pause]");
  };
  rig.clock.input_coming = pause_shown;
  rig.clock.on_wait = [&rig, pause_shown] {
    if (pause_shown()) rig.line.Type(" ");
  };
  PlayTable(rig.game);
  TableEnd end{rig.line.sent, rig.clock.Now(), "", rig.clock.waits};
  for (int seat = 1; seat <= 4; ++seat) end.hands += rig.table.Seats[seat].Hand + "|";
  return end;
}

TEST(DeadlineTable, ComputerTurnsPouncesAndSilenceComeAtTheSameReadings) {
  const struct {
    int level;
    int current;
    const char* top;
    std::vector<const char*> hands;
  } cases[] = {
      // Every computer seat holds copies to pounce with, over several turns.
      {4, 2, "R7", {"G1,G2,B9,", "R7,R7,B1,", "R7,Y2,R7,", "R7,G5,R7,"}},
      {3, 1, "B4", {"Y1,Y2,", "B4,G4,B4,", "B4,B4,R4,", "Y4,B4,"}},
      {2, 3, "GS", {"R1,R2,R3,", "GS,G1,", "G2,GS,", "GS,GS,B8,"}},
      {1, 4, "Y9", {"B1,B2,", "Y9,Y9,", "Y9,R9,", "G9,Y9,Y9,"}},
  };
  for (const auto& c : cases) {
    const TableEnd polled = RunTable(c.level, c.current, c.top, c.hands, kPolled);
    const TableEnd slept = RunTable(c.level, c.current, c.top, c.hands, kSleeping);
    EXPECT_EQ(slept.sent, polled.sent) << "level " << c.level;
    EXPECT_EQ(slept.reading, polled.reading) << "level " << c.level;
    EXPECT_EQ(slept.hands, polled.hands) << "level " << c.level;
    EXPECT_LT(slept.waits * 5, polled.waits) << "level " << c.level;
  }
}

}  // namespace
}  // namespace kerblo
