// The time of day as the game reads it, and the one place the main line sleeps.
#pragma once

#include <cstdint>
#include <optional>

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
  // The clock's time of day at a moment given in seconds since the epoch, in
  // whole seconds since midnight (0 to 86399).
  virtual std::int32_t SecondsOfDayAt(std::int64_t seconds_since_epoch) = 0;
};

// Sleeps until the caller's line or the local keyboard may have input, a
// signal came, or the clock reads deadline or later; a deadline already
// reached returns at once, and without one only input or a signal wakes it.
// It may return early: every wait loop looks at everything again after it.
class Waiter {
 public:
  virtual ~Waiter() = default;
  virtual void WaitForInput(std::optional<ClockTime> deadline) = 0;
  // A signal asked the visit to end (hang-up, SIGINT, SIGTERM). It stays so.
  virtual bool EndRequested() { return false; }
};

// Seconds since midnight of a clock reading, 0 to 86399; hundredths are ignored.
std::int32_t SecondsOfDay(const ClockTime& time);

// Hundredths since midnight of a reading, and the reading of such a count
// (wrapping at midnight).
std::int32_t HundredthsOfDay(const ClockTime& time);
ClockTime ClockTimeOfHundredths(std::int64_t hundredths);

// The clock reading at PC-clock granularity for a number of seconds since midnight
// (fractional): ticks of 65536/1193180 s, turned back into h, m, s and hundredths.
ClockTime PcClockTime(double seconds_since_midnight);

// The first reading after this one: one hundredth on, which the clock shows at
// its next tick (its ticks are about 5.5 hundredths apart).
ClockTime NextReading(const ClockTime& time);

// Seconds from seconds_since_midnight until the PC clock first reads deadline
// or later, with a millisecond to spare so the reading has surely changed; 0
// when it already does. A deadline up to twelve hours behind counts as passed,
// one further back as after the next midnight.
double SecondsUntilReading(const ClockTime& deadline, double seconds_since_midnight);

}  // namespace kerblo
