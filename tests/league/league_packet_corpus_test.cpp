// Replays the saved corpus of the league packet fuzz target through its
// checks, so every saved input stays fixed.
#include <gtest/gtest.h>

#include <string>

#include "support/fuzz_corpus.h"
#include "support/league_packet_check.h"

namespace kerblo::testing {
namespace {

TEST(LeaguePacketCorpus, EverySavedInputKeepsTheReadersInvariants) {
  const auto inputs = ReadFuzzCorpus("league_packet");
  ASSERT_GE(inputs.size(), 4u) << "the league_packet corpus is missing";
  for (const auto& [name, bytes] : inputs) EXPECT_EQ(CheckLeaguePacket(bytes), "") << name;
}

}  // namespace
}  // namespace kerblo::testing
