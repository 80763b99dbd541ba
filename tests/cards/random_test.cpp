// The random generator: repeatable from a reading of the time of day, uniform
// below a bound.
#include "cards/random.h"

#include <gtest/gtest.h>

#include <vector>

namespace kerblo {
namespace {

std::vector<int> Draws(Random& random, int n, int count) {
  std::vector<int> out;
  for (int i = 0; i < count; ++i) out.push_back(random.RandomBelow(n));
  return out;
}

TEST(Random, SameClockReadingSameNumbers) {
  Random a;
  Random b(12345);
  const TimeOfDay reading{14, 7, 31, 42};
  a.ReseedFromClock(reading);
  b.ReseedFromClock(reading);
  EXPECT_EQ(Draws(a, 10000, 50), Draws(b, 10000, 50));
  // A reseed starts the sequence over.
  const std::vector<int> first = Draws(a, 15, 20);
  a.ReseedFromClock(reading);
  Draws(a, 10000, 50);
  EXPECT_EQ(Draws(a, 15, 20), first);
}

TEST(Random, EveryPartOfTheReadingCounts) {
  const TimeOfDay base{9, 30, 15, 50};
  Random reference;
  reference.ReseedFromClock(base);
  const std::vector<int> expected = Draws(reference, 10000, 8);
  for (const TimeOfDay other : {TimeOfDay{10, 30, 15, 50}, TimeOfDay{9, 31, 15, 50},
                                TimeOfDay{9, 30, 16, 50}, TimeOfDay{9, 30, 15, 55}}) {
    Random r;
    r.ReseedFromClock(other);
    EXPECT_NE(Draws(r, 10000, 8), expected);
  }
}

TEST(Random, UniformBelowTheBound) {
  Random random(7);
  for (const int n : {1, 2, 3, 8, 15, 10000}) {
    for (int i = 0; i < 2000; ++i) {
      const int v = random.RandomBelow(n);
      ASSERT_GE(v, 0);
      ASSERT_LT(v, n);
    }
  }
  // 150,000 draws below 15: each value near 10,000 (a few standard deviations).
  std::vector<int> counts(15, 0);
  for (int i = 0; i < 150000; ++i) ++counts[static_cast<std::size_t>(random.RandomBelow(15))];
  for (const int count : counts) {
    EXPECT_GT(count, 9600);
    EXPECT_LT(count, 10400);
  }
}

TEST(Random, NeighbouringReadingsStartDifferently) {
  // The first draws after a reseed at successive hundredths spread over the
  // whole range, as the pounce's one chance per clock change needs.
  std::vector<int> counts(15, 0);
  for (int h = 0; h < 100; ++h) {
    for (int s = 0; s < 60; ++s) {
      Random r;
      r.ReseedFromClock(TimeOfDay{20, 0, s, h});
      ++counts[static_cast<std::size_t>(r.RandomBelow(15))];
    }
  }
  for (const int count : counts) {
    EXPECT_GT(count, 300);
    EXPECT_LT(count, 500);
  }
}

}  // namespace
}  // namespace kerblo
