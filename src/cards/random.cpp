// A small deterministic generator: a SplitMix64 stream, bounded by multiply and
// reject so that every value below the bound is equally likely.
#include "cards/random.h"

#include <cassert>

namespace kerblo {

void Random::ReseedFromClock(const TimeOfDay& time) {
  const std::uint64_t hundredths =
      ((static_cast<std::uint64_t>(time.hour) * 60 + time.minute) * 60 + time.second) * 100 +
      time.hundredth;
  Seed(hundredths);
}

std::uint32_t Random::Next32() {
  state_ += 0x9E3779B97F4A7C15ULL;
  std::uint64_t z = state_;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 32);
}

int Random::RandomBelow(int n) {
  assert(n >= 1);
  if (n <= 1) return 0;
  const auto bound = static_cast<std::uint32_t>(n);
  // Values of the low product below this threshold would favour some results.
  const std::uint32_t threshold = (0u - bound) % bound;
  for (;;) {
    const std::uint64_t product = static_cast<std::uint64_t>(Next32()) * bound;
    if (static_cast<std::uint32_t>(product) >= threshold) {
      return static_cast<int>(product >> 32);
    }
  }
}

}  // namespace kerblo
