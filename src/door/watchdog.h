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

// Waits for a key while the rules apply; the key upper-cased, 0 for none or for a
// local extended key. Callers test LeaveNow before using it.
std::uint8_t WaitForKey(Door& door);

// Takes the waiting key: a local key first, else a byte from the line, both
// upper-cased; a local extended key's scan code goes to SysopKey. 0 for none.
std::uint8_t TakeKey(Door& door);

void ApplyTimeLimit(Door& door, std::int32_t time_left);

// Handles a local extended key's scan code: F8 (66) throws the caller out.
void SysopKey(Door& door, std::uint8_t scan_code);

// The longest the main line sleeps between two polls of any wait, in ms.
inline constexpr int kPollMs = 10;

}  // namespace kerblo
