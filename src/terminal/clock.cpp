// Clock helpers shared by the real clock, the waits and the fakes.
#include "terminal/clock.h"

#include <cmath>

namespace kerblo {
namespace {

constexpr double kTicksPerSecond = 1193180.0 / 65536.0;
constexpr std::int64_t kHundredthsPerDay = 8640000;
constexpr double kSecondsPerDay = 86400.0;
constexpr double kSpareSeconds = 0.001;

// Hundredths of a second since midnight at the start of a tick, as the BIOS
// clock service reports them (not yet wrapped at midnight).
std::int64_t HundredthsOfTick(double ticks) {
  return static_cast<std::int64_t>(ticks * 100.0 / kTicksPerSecond);
}

}  // namespace

std::int32_t SecondsOfDay(const ClockTime& time) {
  return time.hour * 3600 + time.minute * 60 + time.second;
}

std::int32_t HundredthsOfDay(const ClockTime& time) {
  return SecondsOfDay(time) * 100 + time.hundredth;
}

ClockTime ClockTimeOfHundredths(std::int64_t hundredths) {
  hundredths %= kHundredthsPerDay;
  if (hundredths < 0) hundredths += kHundredthsPerDay;
  ClockTime t;
  t.hour = static_cast<int>(hundredths / 360000);
  t.minute = static_cast<int>(hundredths / 6000 % 60);
  t.second = static_cast<int>(hundredths / 100 % 60);
  t.hundredth = static_cast<int>(hundredths % 100);
  return t;
}

ClockTime PcClockTime(double seconds_since_midnight) {
  const double ticks = std::floor(seconds_since_midnight * kTicksPerSecond);
  return ClockTimeOfHundredths(HundredthsOfTick(ticks));
}

ClockTime NextReading(const ClockTime& time) {
  return ClockTimeOfHundredths(HundredthsOfDay(time) + 1);
}

double SecondsUntilReading(const ClockTime& deadline, double seconds_since_midnight) {
  // The first tick whose reading is the deadline or later.
  const std::int64_t wanted = HundredthsOfDay(deadline);
  double tick = std::ceil(static_cast<double>(wanted) * kTicksPerSecond / 100.0);
  while (tick > 0 && HundredthsOfTick(tick - 1) >= wanted) tick -= 1;
  while (HundredthsOfTick(tick) < wanted) tick += 1;
  double left = tick / kTicksPerSecond - seconds_since_midnight;
  if (left > kSecondsPerDay / 2) left -= kSecondsPerDay;
  if (left <= -kSecondsPerDay / 2) left += kSecondsPerDay;
  return left <= 0.0 ? 0.0 : left + kSpareSeconds;
}

}  // namespace kerblo
