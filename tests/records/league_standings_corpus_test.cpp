// Replays the saved corpus of the league standings fuzz target through its
// checks, so every saved input stays fixed.
#include <gtest/gtest.h>

#include <string>

#include "support/fuzz_corpus.h"
#include "support/league_standings_check.h"

namespace kerblo::testing {
namespace {

TEST(LeagueStandingsCorpus, EverySavedInputKeepsTheReadersInvariants) {
  const auto inputs = ReadFuzzCorpus("league_standings");
  ASSERT_GE(inputs.size(), 4u) << "the league_standings corpus is missing";
  for (const auto& [name, bytes] : inputs) EXPECT_EQ(CheckLeagueStandings(bytes), "") << name;
}

}  // namespace
}  // namespace kerblo::testing
