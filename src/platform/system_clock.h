// The time of day from the system's local clock, at the PC clock's granularity,
// the steady clock that measures short intervals, and the time of a log line.
#pragma once

#include <cstdint>
#include <string>

#include "terminal/clock.h"

namespace kerblo {

class SystemClock : public Clock {
 public:
  ClockTime Now() override;
  // Local time: the time zone is read at the first reading of either.
  std::int32_t SecondsOfDayAt(std::int64_t seconds_since_epoch) override;
};

// Seconds since local midnight now, with the fraction of the second.
double LocalSecondsSinceMidnight();

// The local date and time now as YYYYMMDD-HHMMSS, for names of files kept.
std::string LocalDateTimeStamp();

// Seconds since the epoch now, UTC.
std::int64_t UtcSecondsNow();

// A moment given in seconds since the epoch as local "YYYY-MM-DD HH:MM:SS".
std::string LocalDateTimeText(std::int64_t seconds_since_epoch);

// The number of this process, as the system's tools show it.
std::int32_t ThisProcessId();

// Milliseconds on the steady clock: for intervals, never set back.
std::int64_t MonotonicMilliseconds();

// The time now for a log line: "2026-12-25 19:05:32" in UTC.
std::string LogTimeText();

}  // namespace kerblo
