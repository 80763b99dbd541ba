// The program's one random generator: uniform integers below a bound, reseeded
// from the time of day, so that the same reading always gives the same numbers.
#pragma once

#include <cstdint>

namespace kerblo {

// A reading of the time of day, to the hundredth of a second.
struct TimeOfDay {
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredth = 0;
};

class Random {
 public:
  explicit Random(std::uint64_t seed = 0) { Seed(seed); }

  // Starts the sequence again from a seed; the same seed, the same numbers.
  void Seed(std::uint64_t seed) { state_ = seed; }

  // Seeds from hours, minutes, seconds and hundredths: two reseeds at the same
  // reading give the same sequence.
  void ReseedFromClock(const TimeOfDay& time);

  // A uniform integer from 0 to n - 1; n must be at least 1.
  int RandomBelow(int n);

 private:
  std::uint32_t Next32();

  std::uint64_t state_ = 0;
};

}  // namespace kerblo
