// The time of day from the system's local clock, at the PC clock's granularity.
#pragma once

#include "terminal/clock.h"

namespace kerblo {

class SystemClock : public Clock {
 public:
  ClockTime Now() override;
};

// Seconds since local midnight now, with the fraction of the second.
double LocalSecondsSinceMidnight();

}  // namespace kerblo
