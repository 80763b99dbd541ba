// The watchdog rules and the one wait every prompt and the card table use.
#include "door/watchdog.h"

#include <algorithm>
#include <optional>

#include "terminal/text_util.h"

namespace kerblo {
namespace {

constexpr std::int32_t kSecondsPerDay = 86400;
constexpr std::int32_t kInactivitySeconds = 120;
constexpr std::int32_t kTwoMinutes = 120;
constexpr std::uint8_t kF8ScanCode = 66;
constexpr std::int32_t kClockLagSeconds = 1;

std::int32_t AllowedSeconds(const Door& door) {
  if (door.state.MinutesLimit >= NoLimit) return door.info.SecondsLeft;
  // A limit far below zero must not overflow: it means no time at all either way.
  const std::int64_t seconds = static_cast<std::int64_t>(door.state.MinutesLimit) * 60;
  return static_cast<std::int32_t>(std::max<std::int64_t>(seconds, -kSecondsPerDay));
}

struct VisitTimes {
  std::int32_t on = 0;
  std::int32_t left = 0;
};

// Time on and time left at a second of the day, in the DOS arithmetic of the
// visit's clock: whole seconds from the door file's time, midnight passed when
// the clock reads less than that.
VisitTimes TimesAt(const Door& door, std::int32_t now) {
  const std::int32_t start = door.clock.SecondsOfDayAt(door.info.DoorFileWritten);
  const std::int64_t end = static_cast<std::int64_t>(start) + AllowedSeconds(door);
  // The door file's time is in whole seconds and the PC clock reads up to a tick
  // behind, so in the very second the BBS wrote the file the clock may show the
  // second before: that is the visit's start, not a midnight passed.
  if (now < start && start - now <= kClockLagSeconds) now = start;
  std::int64_t left;
  VisitTimes times;
  if (now < start) {  // midnight has passed since the caller came in
    left = end - kSecondsPerDay - now;
    times.on = kSecondsPerDay - start + now;
  } else {
    left = end - now;
    times.on = now - start;
  }
  times.left = static_cast<std::int32_t>(std::clamp<std::int64_t>(left, INT32_MIN, INT32_MAX));
  return times;
}

void CheckTimeAt(Door& door, const ClockTime& reading, std::int32_t& time_on,
                 std::int32_t& time_left) {
  // A local caller's console may be the line itself (stdio): its hang-up is
  // that caller gone.
  const bool watch_carrier = !door.console.LocalMode() || door.console.LineIsLocalConsole();
  // In launcher mode, and for a caller at the board's console, the terminal is
  // where the player sits: when it hangs up nobody can play on, and the visit
  // ends as for a lost carrier. With a caller on a line the sysop's terminal
  // going away only leaves the local screen unseen.
  const bool terminal_gone =
      (door.state.LauncherMode || door.console.LocalMode()) && door.console.Keys().Gone();
  const bool carrier_gone = terminal_gone || (watch_carrier && !door.console.CarrierPresent());
  door.state.CarrierLost = carrier_gone;
  if (door.waiter.EndRequested()) door.state.EndRequested = true;
  if (door.state.EndRequested) door.state.LeaveNow = true;
  if (carrier_gone) {
    door.state.LeaveNow = true;
    door.state.ExitReason = ExitReasonCode::kCarrier;
    door.console.DoorColor(PcColor::kLightRed);
    door.console.DoorWriteLn("KERBLO: Loss of carrier.");
  }
  const VisitTimes times = TimesAt(door, SecondsOfDay(reading));
  time_on = times.on;
  time_left = times.left;
}

// The door's own limit is tighter than the time the BBS gave.
bool DoorLimitGoverns(const DoorState& s, const DoorInfo& info) {
  return static_cast<std::int32_t>(info.MinutesLeft) > s.MinutesLimit;
}

void ApplyTimeLimitTo(DoorState& s, const DoorInfo& info, std::int32_t time_left) {
  const bool door_limit_governs = DoorLimitGoverns(s, info);
  if (door_limit_governs && s.ExitReason != ExitReasonCode::kSysop) {
    s.ExitReason = ExitReasonCode::kTimeLimit;
  }
  // Under the door's own, tighter limit the caller may play to its very end; a
  // dead line or a signal to stop is the exception, since nobody is there to play.
  if (door_limit_governs && time_left <= kTwoMinutes && s.ExitReason != ExitReasonCode::kSysop &&
      !s.CarrierLost && !s.EndRequested) {
    s.LeaveNow = false;
  }
  if (time_left <= 0) s.LeaveNow = true;
}

// The rules of a pass once the times are read: inactivity, two minutes left,
// the door's own limit.
void ApplyRules(DoorState& s, const DoorInfo& info, std::int32_t wait_start, VisitTimes times) {
  if (!s.LauncherMode &&
      (times.on - wait_start > kInactivitySeconds || times.left <= kTwoMinutes)) {
    s.LeaveNow = true;
  }
  if (s.LeaveNow) {
    s.ExitReason =
        times.left <= kTwoMinutes ? ExitReasonCode::kTwoMinutes : ExitReasonCode::kInactivity;
  }
  ApplyTimeLimitTo(s, info, times.left);
}

void WatchdogPollAt(Door& door, const ClockTime& reading, std::int32_t wait_start,
                    std::int32_t& time_on, std::int32_t& time_left) {
  CheckTimeAt(door, reading, time_on, time_left);
  DoorState& s = door.state;
  // The program-wide pair always holds the last poll's readings, for the status
  // line of whatever screen follows the wait.
  s.TimeOn = time_on;
  s.TimeLeft = time_left;
  ApplyRules(s, door.info, wait_start, {time_on, time_left});
}

ClockTime FirstReadingOf(std::int32_t second) {
  return ClockTimeOfHundredths(static_cast<std::int64_t>(second) * 100);
}

// The rules read whole seconds of time on and time left, which move by one
// every second, so each rule can say in how many seconds from the pass's it next
// ends the wait; none when it cannot before another rule changes things. In the
// one second the clock may lag behind the door file's time, time on stands still
// and a rule's moment comes a second early: the wait then wakes once more.

// More than 120 seconds without a key; under the door's own limit its last two
// minutes hold a silent caller.
std::optional<std::int32_t> InactivityDeadline(const Door& door, std::int32_t wait_start,
                                               VisitTimes now) {
  if (door.state.LauncherMode) return std::nullopt;
  const std::int32_t ahead = wait_start + kInactivitySeconds + 1 - now.on;
  if (ahead < 1) return std::nullopt;
  if (DoorLimitGoverns(door.state, door.info) && now.left - ahead <= kTwoMinutes) {
    return std::nullopt;
  }
  return ahead;
}

// Two minutes or less left, unless the door's own limit holds the caller to its end.
std::optional<std::int32_t> TwoMinutesDeadline(const Door& door, VisitTimes now) {
  if (door.state.LauncherMode || DoorLimitGoverns(door.state, door.info)) return std::nullopt;
  const std::int32_t ahead = now.left - kTwoMinutes;
  return ahead >= 1 ? std::optional(ahead) : std::nullopt;
}

// No time left at all.
std::optional<std::int32_t> TimeUpDeadline(VisitTimes now) {
  return now.left >= 1 ? std::optional(now.left) : std::nullopt;
}

// The reading the wait sleeps to after its pass at reading: the first at which
// any rule, the watchdog's or the wait's own, can end it; no later than
// kLongestSleepSeconds on.
ClockTime WakeReading(const Door& door, const ClockTime& reading, std::int32_t wait_start,
                      VisitTimes now, const WaitMoment& moment) {
  if (moment.kind == WaitMoment::Kind::kNextReading) return NextReading(reading);
  std::int32_t ahead = kLongestSleepSeconds;
  const auto sooner = [&ahead](std::optional<std::int32_t> deadline) {
    if (deadline) ahead = std::min(ahead, *deadline);
  };
  sooner(InactivityDeadline(door, wait_start, now));
  sooner(TwoMinutesDeadline(door, now));
  sooner(TimeUpDeadline(now));
  if (moment.kind == WaitMoment::Kind::kAtElapsed) {
    sooner(std::max(1, moment.elapsed_seconds - (now.on - wait_start)));
  }
  return FirstReadingOf((SecondsOfDay(reading) + ahead) % kSecondsPerDay);
}

}  // namespace

void CheckTime(Door& door, std::int32_t& time_on, std::int32_t& time_left) {
  CheckTimeAt(door, door.clock.Now(), time_on, time_left);
}

void ApplyTimeLimit(Door& door, std::int32_t time_left) {
  ApplyTimeLimitTo(door.state, door.info, time_left);
}

void WatchdogPoll(Door& door, std::int32_t wait_start, std::int32_t& time_on,
                  std::int32_t& time_left) {
  WatchdogPollAt(door, door.clock.Now(), wait_start, time_on, time_left);
}

void WaitForEvent(Door& door, WaitRule* rule) {
  std::int32_t wait_start = 0;
  std::int32_t time_on = 0;
  std::int32_t time_left = 0;
  CheckTime(door, wait_start, time_left);
  for (;;) {
    const ClockTime reading = door.clock.Now();
    WatchdogPollAt(door, reading, wait_start, time_on, time_left);
    const std::int32_t elapsed = time_on - wait_start;
    const bool rule_due = rule != nullptr && rule->Due(elapsed);
    // Whatever the door wrote before the wait, or in this pass, is on the line
    // before the door looks for a key or sleeps: the caller sees the whole screen.
    door.console.DoorFlush();
    if (door.console.DoorKeyPressed() || door.state.LeaveNow || rule_due) return;
    const WaitMoment moment = rule != nullptr ? rule->NextMoment(elapsed) : WaitMoment::Never();
    door.waiter.WaitForInput(WakeReading(door, reading, wait_start, {time_on, time_left}, moment));
  }
}

std::uint8_t TakeKey(Door& door) {
  Keyboard& keys = door.console.Keys();
  if (keys.KeyPressed()) {
    const std::uint8_t key =
        static_cast<std::uint8_t>(UpperCase(static_cast<char>(keys.ReadKey())));
    if (key == 0 && keys.KeyPressed()) SysopKey(door, keys.ReadKey());
    return key;
  }
  std::uint8_t byte = 0;
  if (door.console.ReadRemoteByte(byte))
    return static_cast<std::uint8_t>(UpperCase(static_cast<char>(byte)));
  return 0;
}

std::uint8_t WaitForKey(Door& door) {
  WaitForEvent(door);
  return TakeKey(door);
}

void SysopKey(Door& door, std::uint8_t scan_code) {
  if (scan_code != kF8ScanCode) return;
  door.state.LeaveNow = true;
  door.state.ExitReason = ExitReasonCode::kSysop;
  door.state.SysopAbort = true;
}

}  // namespace kerblo
