// Clock helpers shared by the real clock and the fakes.
#include "terminal/clock.h"

#include <cmath>

namespace kerblo {

std::int32_t SecondsOfDay(const ClockTime& time) {
  return time.hour * 3600 + time.minute * 60 + time.second;
}

ClockTime PcClockTime(double seconds_since_midnight) {
  constexpr double kTicksPerSecond = 1193180.0 / 65536.0;
  const double ticks = std::floor(seconds_since_midnight * kTicksPerSecond);
  // Hundredths of a second since midnight, as the BIOS clock service reports them.
  long long hundredths = static_cast<long long>(ticks * 100.0 / kTicksPerSecond);
  hundredths %= 8640000LL;
  ClockTime t;
  t.hour = static_cast<int>(hundredths / 360000);
  t.minute = static_cast<int>(hundredths / 6000 % 60);
  t.second = static_cast<int>(hundredths / 100 % 60);
  t.hundredth = static_cast<int>(hundredths % 100);
  return t;
}

}  // namespace kerblo
