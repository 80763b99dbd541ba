// Ten thousand whole games, in five independent runs of two thousand, with the
// computer strategy at every seat: after every move all 156 cards are
// accounted for and every hand is well formed, and every game ends.
#include "support/game_simulation.h"

#include <gtest/gtest.h>

namespace kerblo {
namespace {

class GameSimulationRun : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(GameSimulationRun, TwoThousandGamesKeepEveryCardAndEnd) {
  testing::GameSimulation simulation(GetParam());
  for (int game = 0; game < 2000; ++game) {
    ASSERT_TRUE(simulation.PlayOneGame()) << simulation.Stats().first_fault;
  }
  const testing::SimulationStats& stats = simulation.Stats();
  EXPECT_EQ(stats.unfinished, 0);
  EXPECT_LE(stats.longest_hand, 255u);
  // The games went through every kind of move.
  EXPECT_GT(stats.pounces, 0);
  EXPECT_GT(stats.matches, 0);
  EXPECT_GT(stats.stacks, 0);
  EXPECT_GT(stats.caller_draws, 0);
  EXPECT_GT(stats.reshuffles, 0);
  RecordProperty("moves", std::to_string(stats.moves));
  RecordProperty("pounces", std::to_string(stats.pounces));
  RecordProperty("reshuffles", std::to_string(stats.reshuffles));
  RecordProperty("empty_turns", std::to_string(stats.empty_turns));
  RecordProperty("longest_game", std::to_string(stats.longest_game));
  RecordProperty("longest_hand", std::to_string(stats.longest_hand));
}

// A caller who draws on nearly every turn fills its hand to the limit and runs
// the deck down to the discards and beyond.
TEST(GameSimulation, AHoardingCallerFillsItsHandAndTheGamesStillEnd) {
  testing::GameSimulation simulation(55, 85);
  for (int game = 0; game < 300; ++game) {
    ASSERT_TRUE(simulation.PlayOneGame()) << simulation.Stats().first_fault;
  }
  const testing::SimulationStats& stats = simulation.Stats();
  EXPECT_GE(stats.longest_hand, 250u);
  EXPECT_LE(stats.longest_hand, 255u);
  EXPECT_GT(stats.refused_draws, 0);
  EXPECT_GT(stats.reshuffles, 0);
  RecordProperty("moves", std::to_string(stats.moves));
  RecordProperty("refused_draws", std::to_string(stats.refused_draws));
  RecordProperty("empty_turns", std::to_string(stats.empty_turns));
  RecordProperty("longest_game", std::to_string(stats.longest_game));
}

INSTANTIATE_TEST_SUITE_P(Seeds, GameSimulationRun,
                         ::testing::Values(20240601u, 7u, 1999u, 424242u, 31337u));

}  // namespace
}  // namespace kerblo
