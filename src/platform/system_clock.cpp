// Local time of day turned into PC clock readings, the steady clock, and the
// UTC time of the server's log lines.
#include "platform/system_clock.h"

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <ctime>

namespace kerblo {

// Turns system clock readings into seconds of the local day, printable times and interval counts.
// SystemClock::Now passes the seconds since midnight to PcClockTime, while SecondsOfDayAt does the
// like for a given moment in whole seconds. Conversions use the reentrant calls with local
// buffers, so no state is shared here, and a failed one yields a fixed fallback. Both day counts
// stay below 86400: 23:59:60 would give 86400 and becomes 86399.
double LocalSecondsSinceMidnight() {
  struct timespec now = {};
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return 0.0;
  std::tm local = {};
  if (::localtime_r(&now.tv_sec, &local) == nullptr) return 0.0;
  double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
  if (seconds >= 86400.0) seconds = 86399.0;  // a leap second
  return seconds + static_cast<double>(now.tv_nsec) / 1e9;
}

// The fallback has the same 15-character shape as a real stamp, so names built from it keep their
// form.
std::string LocalDateTimeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local = {};
  if (::localtime_r(&now, &local) == nullptr) return "00000000-000000";
  char stamp[32];
  const std::size_t length = std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  return std::string(stamp, length);
}

std::string LocalDateTimeText(std::int64_t seconds_since_epoch) {
  const auto moment = static_cast<std::time_t>(seconds_since_epoch);
  std::tm local = {};
  if (::localtime_r(&moment, &local) == nullptr) return "?";
  char text[32];
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return std::string(text, length);
}

std::int32_t ThisProcessId() { return static_cast<std::int32_t>(::getpid()); }

ClockTime SystemClock::Now() { return PcClockTime(LocalSecondsSinceMidnight()); }

// The zone offset is the one in force at that moment, not now, so daylight saving is respected.
// 12:30:15 gives 43200 + 1800 + 15 = 45015.
std::int32_t SystemClock::SecondsOfDayAt(std::int64_t seconds_since_epoch) {
  const std::time_t moment = static_cast<std::time_t>(seconds_since_epoch);
  std::tm local = {};
  if (::localtime_r(&moment, &local) == nullptr) return 0;
  const std::int32_t seconds = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  return seconds >= 86400 ? 86399 : seconds;  // a leap second
}

std::int64_t UtcSecondsNow() { return static_cast<std::int64_t>(std::time(nullptr)); }

// Only the difference of two readings means anything, as the starting point is not a calendar
// time.
std::int64_t MonotonicMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string LogTimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm parts = {};
  if (::gmtime_r(&now, &parts) == nullptr) return "?";
  char text[32];
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return std::string(text, length);
}

}  // namespace kerblo
