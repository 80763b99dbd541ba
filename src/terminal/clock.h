// The time of day as the game reads it, and the one place the main line sleeps.
#pragma once

#include <cstdint>

namespace kerblo {

// A reading of the PC clock: it advances about 18.2 times a second.
struct ClockTime {
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredth = 0;
  friend bool operator==(const ClockTime&, const ClockTime&) = default;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual ClockTime Now() = 0;
};

// Sleeps until the caller's line or the local keyboard may have input, or until
// max_ms milliseconds have passed. Every wait loop of the door calls it between
// polls so that no wait burns a processor.
class Waiter {
 public:
  virtual ~Waiter() = default;
  virtual void WaitForInput(int max_ms) = 0;
};

// Seconds since midnight of a clock reading, 0 to 86399; hundredths are ignored.
std::int32_t SecondsOfDay(const ClockTime& time);

// The clock reading at PC-clock granularity for a number of seconds since midnight
// (fractional): ticks of 65536/1193180 s, turned back into h, m, s and hundredths.
ClockTime PcClockTime(double seconds_since_midnight);

}  // namespace kerblo
