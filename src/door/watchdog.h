// The watchdog: the clock of the caller's visit, carrier, inactivity, the time
// limits and the sysop's F8, applied in the one key wait every prompt uses.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "door/door.h"

namespace kerblo {

// Time on and time left of the visit, in seconds; tests carrier on the way.
void CheckTime(Door& door, std::int32_t& time_on, std::int32_t& time_left);

// One pass of the wait's rules, with wait_start the time on when the wait began:
// time limit, inactivity, two minutes left and the door's own limit. Leaves the
// readings in time_on and time_left.
void WatchdogPoll(Door& door, std::int32_t wait_start, std::int32_t& time_on,
                  std::int32_t& time_left);

// What the card table adds to a wait: a rule of the turn, made on every pass
// after the watchdog's steps with the whole seconds elapsed since the wait
// began; true ends the wait. Its answer can change only once the elapsed
// seconds exceed delay (the level's PlayDelay) and, when every_tick, from then
// on at every change of the clock value (the pounce's one chance per reading).
struct TurnRule {
  std::int32_t delay = 0;
  bool every_tick = false;
  std::function<bool(std::int32_t elapsed_seconds)> pass;
};

// The one wait of the door: passes of the rules (and of turn, when given)
// until a key waits, the caller must leave or turn ends it. Between passes it
// sleeps until input, a signal, or the first moment at which a rule can give
// another answer.
void WaitForEvent(Door& door, const TurnRule* turn = nullptr);

// The moment the wait begun at wait_start, after its pass at reading, must
// wake at the latest: the first clock reading at which a rule (or turn) can
// answer otherwise; no later than kLongestSleepSeconds on.
ClockTime NextWakeReading(const Door& door, const ClockTime& reading, std::int32_t wait_start,
                          const TurnRule* turn);

// Waits for a key while the rules apply; the key upper-cased, 0 for none or for a
// local extended key. Callers test LeaveNow before using it.
std::uint8_t WaitForKey(Door& door);

// Takes the waiting key: a local key first, else a byte from the line, both
// upper-cased; a local extended key's scan code goes to SysopKey. 0 for none.
std::uint8_t TakeKey(Door& door);

void ApplyTimeLimit(Door& door, std::int32_t time_left);

// Handles a local extended key's scan code: F8 (66) throws the caller out.
void SysopKey(Door& door, std::uint8_t scan_code);

// The longest a wait sleeps with no rule due: it then looks at the clock again,
// so that a clock set by hand (or a change of summer time) is seen in time.
inline constexpr std::int32_t kLongestSleepSeconds = 60;

}  // namespace kerblo
