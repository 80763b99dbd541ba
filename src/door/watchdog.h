// The watchdog: the clock of the caller's visit, carrier, inactivity, the time
// limits and the sysop's F8, applied in the one key wait every prompt uses.
#pragma once

#include <cstdint>

#include "door/door.h"

namespace kerblo {

// Time on and time left of the visit, in seconds; tests carrier on the way.
void CheckTime(Door& door, std::int32_t& time_on, std::int32_t& time_left);

// One pass of the wait's rules, with wait_start the time on when the wait began:
// time limit, inactivity, two minutes left and the door's own limit. Leaves the
// readings in time_on and time_left.
void WatchdogPoll(Door& door, std::int32_t wait_start, std::int32_t& time_on,
                  std::int32_t& time_left);

// When a rule of a wait can next answer otherwise: at the next reading of the
// clock, or at the first reading once the wait's elapsed whole seconds reach a
// number, or never (only input or a signal changes it).
struct WaitMoment {
  enum class Kind : std::uint8_t { kNever, kNextReading, kAtElapsed };
  Kind kind = Kind::kNever;
  std::int32_t elapsed_seconds = 0;

  static WaitMoment Never() { return {}; }
  static WaitMoment NextReading() { return {Kind::kNextReading, 0}; }
  static WaitMoment AtElapsed(std::int32_t seconds) { return {Kind::kAtElapsed, seconds}; }
  friend bool operator==(const WaitMoment&, const WaitMoment&) = default;
};

// A rule a wait applies after the watchdog's own, such as the card table's. It
// only answers: whether it is due at this pass, and when it can next be. The
// loop that waited carries out what came due, after the wait.
class WaitRule {
 public:
  virtual ~WaitRule() = default;
  // Asked on every pass, with the whole seconds elapsed since the wait began;
  // true ends the wait.
  virtual bool Due(std::int32_t elapsed_seconds) = 0;
  // Asked after a pass that did not end the wait, with the same seconds.
  virtual WaitMoment NextMoment(std::int32_t elapsed_seconds) const = 0;
};

// The one wait of the door: passes of the watchdog's rules (and of rule, when
// given) until a key waits, the caller must leave or rule is due. Between
// passes it sleeps until input, a signal, or the first moment any rule names,
// and no longer than kLongestSleepSeconds. Of the watchdog's rules, inactivity,
// two minutes left and the time's end each state their own moment; a lost
// carrier, a signal and the sysop's F8 have none, they come as a wake or a key.
void WaitForEvent(Door& door, WaitRule* rule = nullptr);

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
