// The watchdog rules and the one key wait every prompt uses.
#include "door/watchdog.h"

#include <algorithm>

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

}  // namespace

void CheckTime(Door& door, std::int32_t& time_on, std::int32_t& time_left) {
  const std::int32_t start = door.info.DoorFileTime;
  const bool watch_carrier = !door.console.LocalMode();
  const bool carrier_gone = watch_carrier && !door.console.CarrierPresent();
  door.state.CarrierLost = carrier_gone;
  if (door.state.EndRequested) door.state.LeaveNow = true;
  if (carrier_gone) {
    door.state.LeaveNow = true;
    door.state.ExitReason = kReasonCarrier;
    door.console.DoorColor(PcColor::kLightRed);
    door.console.DoorWriteLn("KERBLO: Loss of carrier.");
  }
  const std::int64_t end = static_cast<std::int64_t>(start) + AllowedSeconds(door);
  std::int32_t now = SecondsOfDay(door.clock.Now());
  // The door file's time is in whole seconds and the PC clock reads up to a tick
  // behind, so in the very second the BBS wrote the file the clock may show the
  // second before: that is the visit's start, not a midnight passed.
  if (now < start && start - now <= kClockLagSeconds) now = start;
  std::int64_t left;
  if (now < start) {  // midnight has passed since the caller came in
    left = end - kSecondsPerDay - now;
    time_on = kSecondsPerDay - start + now;
  } else {
    left = end - now;
    time_on = now - start;
  }
  time_left = static_cast<std::int32_t>(std::clamp<std::int64_t>(left, INT32_MIN, INT32_MAX));
}

void ApplyTimeLimit(Door& door, std::int32_t time_left) {
  DoorState& s = door.state;
  const bool door_limit_governs = static_cast<std::int32_t>(door.info.MinutesLeft) > s.MinutesLimit;
  if (door_limit_governs && s.ExitReason != kReasonSysop) s.ExitReason = kReasonTimeLimit;
  // Under the door's own, tighter limit the caller may play to its very end; a
  // dead line or a signal to stop is the exception, since nobody is there to play.
  if (door_limit_governs && time_left <= kTwoMinutes && s.ExitReason != kReasonSysop &&
      !s.CarrierLost && !s.EndRequested) {
    s.LeaveNow = false;
  }
  if (time_left <= 0) s.LeaveNow = true;
}

void WatchdogPoll(Door& door, std::int32_t wait_start, std::int32_t& time_on,
                  std::int32_t& time_left) {
  CheckTime(door, time_on, time_left);
  DoorState& s = door.state;
  // The program-wide pair always holds the last poll's readings, for the status
  // line of whatever screen follows the wait.
  s.TimeOn = time_on;
  s.TimeLeft = time_left;
  if (!s.LauncherMode &&
      (time_on - wait_start > kInactivitySeconds || time_left <= kTwoMinutes)) {
    s.LeaveNow = true;
  }
  if (s.LeaveNow) s.ExitReason = time_left <= kTwoMinutes ? kReasonTwoMinutes : kReasonInactivity;
  ApplyTimeLimit(door, time_left);
}

std::uint8_t TakeKey(Door& door) {
  Keyboard& keys = door.console.Keys();
  if (keys.KeyPressed()) {
    const std::uint8_t key = static_cast<std::uint8_t>(UpperCase(static_cast<char>(keys.ReadKey())));
    if (key == 0 && keys.KeyPressed()) SysopKey(door, keys.ReadKey());
    return key;
  }
  std::uint8_t byte = 0;
  if (door.console.ReadRemoteByte(byte)) return static_cast<std::uint8_t>(UpperCase(static_cast<char>(byte)));
  return 0;
}

std::uint8_t WaitForKey(Door& door) {
  std::int32_t wait_start = 0;
  std::int32_t time_on = 0;
  std::int32_t time_left = 0;
  CheckTime(door, wait_start, time_left);
  for (;;) {
    WatchdogPoll(door, wait_start, time_on, time_left);
    if (door.state.LeaveNow || door.console.DoorKeyPressed()) break;
    door.waiter.WaitForInput(kPollMs);
  }
  return TakeKey(door);
}

void SysopKey(Door& door, std::uint8_t scan_code) {
  if (scan_code != kF8ScanCode) return;
  door.state.LeaveNow = true;
  door.state.ExitReason = kReasonSysop;
  door.state.SysopAbort = true;
}

}  // namespace kerblo
