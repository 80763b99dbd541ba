// The system clock's time of day of a moment: the local time the moment had,
// on any day, as the visit's clock counts from the door file's last write.
#include "platform/system_clock.h"

#include <gtest/gtest.h>

#include <ctime>

namespace kerblo {
namespace {

// The moment h:m:s local time days_ago days before today.
std::time_t LocalMoment(int days_ago, int h, int m, int s) {
  const std::time_t now = std::time(nullptr);
  std::tm local = {};
  localtime_r(&now, &local);
  local.tm_mday -= days_ago;
  local.tm_hour = h;
  local.tm_min = m;
  local.tm_sec = s;
  local.tm_isdst = -1;
  return std::mktime(&local);
}

TEST(SystemClock, SecondsOfDayAtAMomentAreItsLocalTimeOfDay) {
  const struct {
    int days_ago, h, m, s;
    std::int32_t seconds;
  } cases[] = {
      {0, 23, 59, 58, 86398},
      {0, 0, 0, 1, 1},
      {0, 12, 34, 56, 45296},
      {40, 6, 30, 0, 23400},
  };
  SystemClock clock;
  for (const auto& c : cases) {
    EXPECT_EQ(clock.SecondsOfDayAt(LocalMoment(c.days_ago, c.h, c.m, c.s)), c.seconds)
        << c.days_ago << " days ago at " << c.h << ":" << c.m << ":" << c.s;
  }
}

}  // namespace
}  // namespace kerblo
